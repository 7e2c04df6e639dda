// Playback: what is playing, the one media element that plays it, and where that element sits.
//
// API (page thread only):
//   playback            reactive record { id, paused, time, duration, failed, bigView }. `id` is
//                       the current medium's item id (0 = none). Views read it; only the
//                       operations below and the media controller write it.
//   convertedPaths      reactive map item id -> converted MP4 path; an item with an entry plays
//                       that file. Filled by the player panel, never emptied.
//   sharedVideo         the one <video> element that plays every audio and video file. Created
//                       with the page's script, never recreated, only moved between places.
//   mediaMount(el, p)   registers `el` as a place for `sharedVideo` with priority `p` (default 0)
//                       and places the element; returns { destroy } that unregisters and places
//                       again. Usable as a Svelte action: `use:mediaMount={1}`. The viewer's media
//                       frame uses priority 1, the media bar's preview box 0.
//   setMediaPark(el)    the hidden container used when no mount exists (the media controller's).
//   placeSharedVideo()  moves the element to the winning place and sets `playback.bigView`.
//   canPlayCodec(codec) whether the engine plays a `FileInfo` codec directly.
//   isMedia / isPlayable, startPlayback / togglePlayback / seekPlayback / stopPlayback,
//   nextPlayable(id, direction, wrap), holdAutoplay / autoplayHeld: see each function.
//
// No view touches the element's play state: they change `playback`, and the media controller
// (MediaController.svelte) makes the element follow.

import { SvelteMap } from 'svelte/reactivity';
import { translate } from '$lib/texts/translate';
import { showMessage, workspace, type MediaItem } from '$lib/workspace/workspace.svelte';
import { isStopped } from '$lib/workspace/stopped-files';

export interface Playback {
  /** Item id of the current medium; 0 when there is none. */
  id: number;
  /** True also when there is no current medium. */
  paused: boolean;
  /** Seconds, from the element's time updates. */
  time: number;
  /** Seconds; 0 until the element reports a finite length. */
  duration: number;
  /** Item id whose playback failed last; 0 when none. */
  failed: number;
  /** The element sits in a mount of priority above 0 (shown large). */
  bigView: boolean;
}

function initialPlayback(): Playback {
  return { id: 0, paused: true, time: 0, duration: 0, failed: 0, bigView: false };
}

export const playback: Playback = $state(initialPlayback());

export const convertedPaths = new SvelteMap<number, string>();

function createSharedVideo(): HTMLVideoElement {
  const video = document.createElement('video');
  // "auto" would make the engine copy the whole file into a temporary folder before playing.
  video.preload = 'metadata';
  return video;
}

/**
 * The one media element. Absent only where the script runs without a document (unit tests
 * under Node that install no fake one); every use sits inside an operation.
 */
export const sharedVideo: HTMLVideoElement = (
  typeof document === 'undefined' ? null : createSharedVideo()
) as HTMLVideoElement;

// ---- where the element is shown ---------------------------------------------------------

interface Mount {
  container: HTMLElement;
  priority: number;
}

let park: HTMLElement | null = null;
const mounts: Mount[] = [];

/** Moves `sharedVideo` to the mount with the highest priority (the latest on a tie), else the
 * park place; with neither it stays where it is. */
export function placeSharedVideo(): void {
  let winner: Mount | undefined;
  for (const mount of mounts) {
    if (!winner || mount.priority >= winner.priority) winner = mount;
  }
  const target = winner?.container ?? park;
  // Appending moves the element; it stays in the document, so playback goes on.
  if (target && sharedVideo && sharedVideo.parentNode !== target) target.appendChild(sharedVideo);
  playback.bigView = winner !== undefined && winner.priority > 0;
}

export interface MountHandle {
  destroy(): void;
}

/** Registers a place for the shared element; `destroy` gives it up. */
export function mediaMount(container: HTMLElement, priority = 0): MountHandle {
  const mount: Mount = { container, priority };
  mounts.push(mount);
  placeSharedVideo();
  return {
    destroy() {
      const index = mounts.indexOf(mount);
      if (index >= 0) mounts.splice(index, 1);
      placeSharedVideo();
    },
  };
}

/** Sets (or clears, with nothing) the hidden place used when no mount exists. */
export function setMediaPark(container?: HTMLElement | null): void {
  park = container ?? null;
  placeSharedVideo();
}

// ---- codecs -------------------------------------------------------------------------------

/** Codecs whose support the engine is asked about, with the `codecs` parameter asked. */
export const codecProbeTypes: Readonly<Record<string, string>> = Object.freeze({
  HEVC: 'hvc1.1.6.L93.B0',
  AV1: 'av01.0.05M.08',
  VP9: 'vp09.00.10.08',
});

let probe: HTMLVideoElement | undefined;

/** The type text asked for a probed codec. */
export function probeText(codec: string): string {
  return `video/mp4; codecs="${codecProbeTypes[codec]}"`;
}

/**
 * Whether the engine plays the codec directly: always for none and H.264, by asking the engine
 * (anew on every call, since decoders may be installed meanwhile) for HEVC, AV1 and VP9, never
 * for the rest.
 */
export function canPlayCodec(codec?: string | null): boolean {
  if (!codec || codec === 'H.264') return true;
  if (!Object.hasOwn(codecProbeTypes, codec)) return false;
  // A detached element that is never shown or played; it only answers the question.
  probe ??= document.createElement('video');
  return probe.canPlayType(probeText(codec)) !== '';
}

// ---- what plays ---------------------------------------------------------------------------

export function isMedia(item?: MediaItem | null): boolean {
  return item != null && item.kind !== 'image';
}

export function isPlayable(item: MediaItem): boolean {
  if (isStopped(item)) return false;
  if (item.kind === 'audio') return true;
  if (item.kind !== 'video') return false;
  return canPlayCodec(item.codec) || convertedPaths.has(item.id);
}

/** Makes the item the current medium and asks for play; callers check `isPlayable`. */
export function startPlayback(item: MediaItem): void {
  playback.id = item.id;
  playback.paused = false;
  if (playback.failed === item.id) playback.failed = 0;
}

/** Pauses or resumes the current medium, starts another, or says why it cannot. */
export function togglePlayback(item: MediaItem): void {
  if (playback.id === item.id) {
    playback.paused = !playback.paused;
  } else if (isPlayable(item)) {
    startPlayback(item);
  } else {
    showMessage(
      translate(
        'Dieses Video muss zuerst umgewandelt werden: Doppelklick öffnet es in der Einzelansicht.',
      ),
    );
  }
}

/** Sets the position of the current medium; `playback.time` follows with the next update. */
export function seekPlayback(seconds: number): void {
  if (playback.id !== 0 && sharedVideo) sharedVideo.currentTime = seconds;
}

/** No current medium; the media controller then empties the element. */
export function stopPlayback(): void {
  playback.id = 0;
  playback.paused = true;
}

/** The next playable medium after the item in the direction; never the item itself. */
export function nextPlayable(
  id: number,
  direction: 1 | -1 = 1,
  wrap = true,
): MediaItem | undefined {
  const items = workspace.items;
  const count = items.length;
  const start = items.findIndex((item) => item.id === id);
  for (let step = 1; step < count; step += 1) {
    const index = start + direction * step;
    if (!wrap && (index < 0 || index >= count)) return undefined;
    const candidate = items[((index % count) + count) % count];
    if (isPlayable(candidate)) return candidate;
  }
  return undefined;
}

// ---- the hold on automatic start after an open-mode switch --------------------------------

export const autoplayHoldMs = 500;
let holdUntil = 0;

/** Keeps the page shell's automatic start off for a moment, so a switch keeps what plays. */
export function holdAutoplay(): void {
  holdUntil = performance.now() + autoplayHoldMs;
}

export function autoplayHeld(): boolean {
  return performance.now() < holdUntil && playback.id !== 0 && !playback.paused;
}

/** Test hook: the state at page load, with no mounts, no park place and no conversions. */
export function resetPlaybackForTests(): void {
  Object.assign(playback, initialPlayback());
  convertedPaths.clear();
  mounts.length = 0;
  park = null;
  probe = undefined;
  holdUntil = 0;
}
