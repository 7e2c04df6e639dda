// The slideshow's timer. It runs only while the single view shows an image with somewhere to
// step to and nothing covers the page; audio and video are stepped at their end instead.
// Every change of what it depends on starts the wait from zero. Page thread only.

import type { Position } from '$lib/workspace/folders.svelte';

export interface SlideshowInputs {
  slideshow: boolean;
  /** The single view shows an image (not audio, video, or the video in the viewer). */
  imageShown: boolean;
  position: Position | null;
  settingsOpen: boolean;
  menuOpen: boolean;
  /** Id of the active item, 0 when none. */
  activeId: number;
  delayMs: number;
}

/**
 * A text that changes exactly when the wait must start again, or null when no timer may run.
 * The page re-arms the timer whenever it changes.
 */
export function slideshowKey(inputs: SlideshowInputs): string | null {
  const { slideshow, imageShown, position, settingsOpen, menuOpen } = inputs;
  if (!slideshow || !imageShown || position === null || settingsOpen || menuOpen) return null;
  return `${inputs.activeId} ${position.position}/${position.count} ${inputs.delayMs}`;
}

/** Steps every `delayMs` from now until the returned stop is called. */
export function startSlideshowTimer(delayMs: number, step: () => void): () => void {
  // Repeating, so that a step that changed nothing still tries again after the next wait.
  const timer = setInterval(step, delayMs);
  return () => clearInterval(timer);
}

/** The delay carried in a key made by `slideshowKey`. */
export function delayOfKey(key: string): number {
  return Number(key.slice(key.lastIndexOf(' ') + 1));
}
