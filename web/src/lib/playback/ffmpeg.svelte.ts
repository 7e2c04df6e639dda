// FFmpeg's presence and download, and video conversions, as the back end offers them. One
// record, `ffmpegState`, for the whole page: a download belongs to the page, not to the panel
// that started it, and goes on when that panel is gone. Page thread only.

import { errorText } from '$lib/host-bridge/error-text';
import { invoke, listen } from '$lib/host-bridge/host';

export interface FfmpegState {
  /** null until the back end has answered; true after a successful download. */
  available: boolean | null;
  installing: boolean;
  /** Bytes so far and announced size (0 when not announced) of the running download. */
  received: number;
  total: number;
  /** Text of the last failed installation, "" otherwise. */
  error: string;
}

interface FfmpegProgress {
  received: number;
  total: number;
}

interface TranscodeProgress {
  path: string;
  ratio: number;
}

function initialState(): FfmpegState {
  return { available: null, installing: false, received: 0, total: 0, error: '' };
}

export const ffmpegState: FfmpegState = $state(initialState());

/** Asks whether FFmpeg is present, unless that is known; a failed question counts as no. */
export async function checkFfmpeg(): Promise<void> {
  if (ffmpegState.available !== null) return;
  let answer: boolean;
  try {
    answer = (await invoke<boolean>('ffmpeg_available')) === true;
  } catch {
    answer = false;
  }
  ffmpegState.available = answer;
}

/** Downloads and installs FFmpeg, one download at a time, with progress in `ffmpegState`. */
export async function downloadFfmpeg(): Promise<void> {
  if (ffmpegState.installing) return;
  Object.assign(ffmpegState, { installing: true, error: '', received: 0, total: 0 });
  // Listening first, so that not even the first progress event is missed.
  const unlisten = await listen<FfmpegProgress>('ffmpeg-progress', (progress) => {
    ffmpegState.received = Number(progress?.received) || 0;
    ffmpegState.total = Number(progress?.total) || 0;
  });
  try {
    await invoke<null>('ffmpeg_install');
    ffmpegState.available = true;
  } catch (error) {
    ffmpegState.error = errorText(error);
  } finally {
    unlisten();
    ffmpegState.installing = false;
  }
}

/**
 * Converts the video to H.264 and gives the converted file's path; fails with the back end's
 * text. Progress events are picked by the exact path string sent, since they go to every view.
 */
export async function convertVideo(
  path: string,
  onProgress: (ratio: number) => void,
): Promise<string> {
  const unlisten = await listen<TranscodeProgress>('transcode-progress', (progress) => {
    if (progress?.path === path && typeof progress.ratio === 'number') {
      onProgress(progress.ratio);
    }
  });
  try {
    return await invoke<string>('transcode_video', { path });
  } finally {
    unlisten();
  }
}

/** Asks the back end to stop the conversion of the path; does not wait, ignores a failure. */
export function cancelConversion(path: string): void {
  invoke<null>('transcode_cancel', { path }).catch(() => {});
}

/** Test hook: the state at page load. */
export function resetFfmpegForTests(): void {
  Object.assign(ffmpegState, initialState());
}
