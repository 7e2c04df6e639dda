// What the media bar shows and acts on, as plain functions of the store, the items and the
// settings, so that the bar's markup only reads them. Page thread only.

import { currentMediaItem, makeActive } from '$lib/playback/media-controller';
import { isMedia, nextPlayable, playback, startPlayback } from '$lib/playback/playback.svelte';
import { activeItem, type MediaItem } from '$lib/workspace/workspace.svelte';

/** The item the transport buttons act on. */
export function barTarget(): MediaItem | undefined {
  const current = currentMediaItem();
  if (current) return current;
  const active = activeItem();
  if (active && isMedia(active)) return active;
  return nextPlayable(active?.id ?? 0, 1, true);
}

/** The length shown at the slider's end, in seconds. */
export function shownLength(): number {
  if (currentMediaItem() && playback.duration !== 0) return playback.duration;
  return barTarget()?.duration ?? 0;
}

/** Previous and next track: starts the neighbouring medium and makes it active in every mode. */
export function stepMedia(direction: 1 | -1): void {
  const from = currentMediaItem() ?? barTarget();
  if (!from) return;
  const next = nextPlayable(from.id, direction, true);
  if (!next) return;
  startPlayback(next);
  makeActive(next.id);
}
