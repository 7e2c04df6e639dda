// What the player panel decides for one item's visit: which face it shows, what the codec box
// explains and offers, and the conversion it runs. One `CodecPanel` per panel; nothing of it
// survives the panel except what it puts into `convertedPaths`. Page thread only.

import { errorText } from '$lib/host-bridge/error-text';
import {
  cancelConversion,
  convertVideo,
  downloadFfmpeg,
  ffmpegState,
} from '$lib/playback/ffmpeg.svelte';
import {
  canPlayCodec,
  convertedPaths,
  playback,
  startPlayback,
} from '$lib/playback/playback.svelte';
import type { MediaItem } from '$lib/workspace/workspace.svelte';

export type PanelFace = 'loading' | 'codec-box' | 'poster' | 'audio-card';

/** Heading and paragraph of the codec box; German dictionary keys, `codec` still to fill in. */
export interface CodecExplanation {
  heading: string;
  text: string;
  codec?: string;
}

/** What the codec box offers about FFmpeg. */
export type FfmpegOffer =
  | { kind: 'downloading'; percent: number; megabytes: string | null }
  | { kind: 'convert'; primary: boolean }
  | { kind: 'download'; primary: boolean; error: string }
  | { kind: 'none' };

/** "12 / 75 MB": bytes in whole MiB; null while the size is not announced. */
export function downloadMegabytes(received: number, total: number): string | null {
  if (total === 0) return null;
  const mb = (bytes: number) => Math.round(bytes / 1024 / 1024);
  return `${mb(received)} / ${mb(total)} MB`;
}

export class CodecPanel {
  forced = $state(false);
  requested = $state(false);
  converting = $state(false);
  ratio = $state(0);
  convError = $state('');
  /** Path of this panel's running conversion, as it was sent. */
  private convertingPath = '';

  /** The shown item, read anew each time, since the panel's input may be a fresh object. */
  constructor(private readonly shown: () => MediaItem) {}

  get item(): MediaItem {
    return this.shown();
  }
  get current(): boolean {
    return playback.id === this.item.id;
  }
  get failed(): boolean {
    return playback.failed === this.item.id;
  }
  get converted(): boolean {
    return convertedPaths.has(this.item.id);
  }
  get hevc(): boolean {
    return this.item.codec === 'HEVC';
  }
  get unsupported(): boolean {
    return this.item.kind === 'video' && !canPlayCodec(this.item.codec);
  }
  get showCodecBox(): boolean {
    return (
      !this.converted &&
      this.item.kind === 'video' &&
      ((this.unsupported && !this.forced) || this.failed)
    );
  }
  get autoConvert(): boolean {
    return this.showCodecBox && (this.requested || (this.unsupported && !this.hevc));
  }

  get face(): PanelFace {
    if (!this.item.loaded) return 'loading';
    if (this.showCodecBox) return 'codec-box';
    return this.item.kind === 'video' ? 'poster' : 'audio-card';
  }

  get explanation(): CodecExplanation {
    if (this.hevc && !this.failed) {
      return {
        heading: 'HEVC-Video (H.265)',
        // The system's GStreamer decoders play HEVC, so the note names their package.
        text:
          'Für dieses Video fehlt dem System ein HEVC-Decoder für GStreamer ' +
          '(Paket «gstreamer1.0-libav»). Nach der Installation Halvenmoor neu starten.',
      };
    }
    if (this.unsupported && this.item.codec) {
      return {
        heading: 'Video-Codec wird nicht direkt unterstützt',
        text: 'Videos im Format «{codec}» kann Halvenmoor nur nach einer Umwandlung abspielen.',
        codec: this.item.codec,
      };
    }
    return {
      heading: 'Datei kann nicht abgespielt werden.',
      text: 'Eine Umwandlung nach H.264 kann helfen.',
    };
  }

  get ffmpegOffer(): FfmpegOffer {
    if (ffmpegState.installing) {
      const { received, total } = ffmpegState;
      return {
        kind: 'downloading',
        percent: total === 0 ? 0 : (received / total) * 100,
        megabytes: downloadMegabytes(received, total),
      };
    }
    if (ffmpegState.available === true) {
      if (this.autoConvert && this.convError === '') return { kind: 'none' };
      return { kind: 'convert', primary: !this.hevc };
    }
    if (ffmpegState.available === false) {
      return { kind: 'download', primary: !this.hevc, error: ffmpegState.error };
    }
    return { kind: 'none' };
  }

  /** "Trotzdem abspielen" is offered for an HEVC video that has not failed. */
  get playAnywayShown(): boolean {
    return this.hevc && !this.failed;
  }

  /** Both convert buttons: the conversion follows by itself once FFmpeg is there. */
  requestConversion(): void {
    this.convError = '';
    this.requested = true;
    if (ffmpegState.available === false) void downloadFfmpeg();
  }

  playAnyway(): void {
    this.forced = true;
    startPlayback(this.item);
  }

  /** The automatic start; run again whenever what it reads changes. */
  startIfDue(): void {
    if (!this.autoConvert || ffmpegState.available !== true) return;
    if (this.converting || this.convError !== '') return;
    void this.startConversion();
  }

  private async startConversion(): Promise<void> {
    const item = this.item;
    this.converting = true;
    this.convertingPath = item.path;
    this.ratio = 0;
    try {
      const converted = await convertVideo(item.path, (ratio) => (this.ratio = ratio));
      convertedPaths.set(item.id, converted);
      // Also after the panel is gone: the controller stops it at once if the item is closed.
      startPlayback(item);
    } catch (error) {
      this.convError = errorText(error);
    } finally {
      this.converting = false;
    }
  }

  /** The panel goes away: a running conversion is cancelled, its answer still arrives. */
  leave(): void {
    if (this.converting) cancelConversion(this.convertingPath);
  }
}
