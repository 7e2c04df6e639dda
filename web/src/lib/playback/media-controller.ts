// The rules by which the shared media element follows `playback`, and what the page does when
// a medium ends or fails. MediaController.svelte runs `applyMediaRules` in an effect and attaches
// the element's listeners; the functions are plain so that tests drive them with a fake element.
// Page thread only.
//
// The store is the only authority on play and pause: the element's own "play" and "pause" events
// are not listened to, so nothing the engine does behind the store's back can flip it.

import { itemPosition, stepItem } from '$lib/workspace/folders.svelte';
import { convertedUrl, mediaUrl } from '$lib/host-bridge/media-urls';
import { prepareEnginePlayback } from '$lib/playback/engine-video-guard';
import {
  convertedPaths,
  nextPlayable,
  playback,
  startPlayback,
  stopPlayback,
} from '$lib/playback/playback.svelte';
import { appSettings } from '$lib/settings/settings.svelte';
import { translate } from '$lib/texts/translate';
import {
  activeItem,
  applyMediaMetadata,
  indexOfItem,
  showMessage,
  workspace,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';

/** The open item that is the current medium. */
export function currentMediaItem(): MediaItem | undefined {
  if (playback.id === 0) return undefined;
  return workspace.items.find((item) => item.id === playback.id);
}

/** What the element should play: the converted file, else the item's own once it is loaded. */
export function mediaSourceUrl(item: MediaItem | undefined): string {
  if (!item) return '';
  const converted = convertedPaths.get(item.id);
  if (converted !== undefined) return convertedUrl(converted);
  return item.loaded ? mediaUrl(item) : '';
}

/** Volume setting as the element takes it: a number within 0 .. 1, else 0. */
export function elementVolume(volume: unknown): number {
  const value = Number(volume);
  return Number.isNaN(value) ? 0 : Math.min(Math.max(value, 0), 1);
}

/** `HTMLMediaElement.HAVE_METADATA`, named here so that the rules also run without a DOM. */
const HAVE_METADATA = 1;

/** Makes the item active when it is still open. */
export function makeActive(id: number): void {
  const index = indexOfItem(id);
  if (index >= 0) workspace.active = index;
}

/** Brings the element in line with the store and the settings; safe to run any number of times. */
export function applyMediaRules(video: HTMLMediaElement): void {
  // 1. The current medium was closed.
  if (playback.id !== 0 && !currentMediaItem()) stopPlayback();

  // 2. Source. Compared as text, so resuming or replaying never reloads the file.
  const url = mediaSourceUrl(currentMediaItem());
  if ((video.getAttribute('src') ?? '') !== url) {
    playback.time = 0;
    playback.duration = 0;
    if (url !== '') {
      prepareEnginePlayback();
      video.src = url;
    } else {
      video.removeAttribute('src');
      video.load(); // stops the element and lets go of the old file
    }
  }

  // 3. Play state.
  applyPlayState(video, url);

  // 4. Sound.
  video.muted = appSettings.muted;
  video.volume = elementVolume(appSettings.volume);
}

/**
 * Plays or pauses the element as the store says. A new source is started only once its metadata
 * is known (the "loadedmetadata" listener comes back here): WebKitGTK takes a play() before that
 * as preload "auto", copies the whole file to disk, and on a short clip that its demuxer reads up
 * during preroll it then waits for a buffering level that never rises again.
 */
function applyPlayState(video: HTMLMediaElement, url: string): void {
  if (url === '' || playback.paused) {
    if (!video.paused) video.pause();
  } else if (video.paused && video.readyState >= HAVE_METADATA) {
    video.play().catch((error: unknown) => {
      // Refused without a user gesture: the medium stays current, one press of play starts
      // it. An abort because the source changed is the normal course of things.
      if ((error as { name?: unknown } | null)?.name === 'NotAllowedError') playback.paused = true;
    });
  }
}

/** End of a medium: pause there, or go on to the next when the settings ask for it. */
export function handleMediaEnded(inViewer: boolean): void {
  playback.paused = true;
  const ended = currentMediaItem();
  if (!ended || !(appSettings.autoNext || appSettings.slideshow)) return;
  if (inViewer && activeItem()?.id === ended.id) {
    // The page shell starts whatever the single view steps to.
    const position = itemPosition();
    if (appSettings.slideshow || (position && position.position < position.count)) stepItem(1);
    return;
  }
  const next = nextPlayable(ended.id, 1, appSettings.slideshow);
  if (!next) return;
  startPlayback(next);
  if (!inViewer) makeActive(next.id);
}

/** The element failed to load or decode the current medium. */
export function handleMediaError(video: HTMLMediaElement, inViewer: boolean): void {
  // An element without a source reports the emptying load, not a failure of a medium.
  if (!video.hasAttribute('src') || playback.id === 0) return;
  playback.paused = true;
  playback.failed = playback.id;
  // The player panel shows the failure in the single view.
  if (!inViewer) showMessage(translate('Datei kann nicht abgespielt werden.'));
}

/**
 * Attaches the five listeners through which the element reports back; the returned function
 * removes them. `inViewer` is read at each event, since the view changes meanwhile.
 */
export function listenToMedia(video: HTMLVideoElement, inViewer: () => boolean): () => void {
  const handlers: Record<string, () => void> = {
    timeupdate: () => {
      playback.time = video.currentTime;
    },
    durationchange: () => {
      playback.duration = Number.isFinite(video.duration) ? video.duration : 0;
    },
    loadedmetadata: () => {
      const item = currentMediaItem();
      if (item) applyMediaMetadata(item.id, video.videoWidth, video.videoHeight, video.duration);
      applyPlayState(video, video.getAttribute('src') ?? '');
    },
    ended: () => handleMediaEnded(inViewer()),
    error: () => handleMediaError(video, inViewer()),
  };
  for (const [name, handler] of Object.entries(handlers)) video.addEventListener(name, handler);
  return () => {
    for (const [name, handler] of Object.entries(handlers)) {
      video.removeEventListener(name, handler);
    }
  };
}
