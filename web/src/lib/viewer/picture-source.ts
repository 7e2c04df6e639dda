// Which file the image viewer shows. A camera photo is far larger than the screen: while the
// screen shows it no larger than a reduced version holds, the viewer shows that version (the
// media server's reduced whole picture, "s=", the size of the screen), which loads, decodes and
// paints in a fraction of the time and memory. As the picture grows towards that size the full file is
// loaded in the background and replaces it, so 100 % and closer always show every pixel.

import type { Size } from '$lib/viewer/viewer-geometry';

/** Extensions whose pictures the reduced version stands for: still, never animated. */
const reducibleExtensions = new Set(['jpg', 'jpeg', 'jpe', 'jfif']);

/** The largest reduced picture the media server makes (its "s" is clamped to 16..8192). */
export const largestReduced = 8192;

/** Screen sizes round up to this, so that nearby sizes share the server's and engine's caches. */
export const reducedStep = 64;

/** Zooming past this share of the reduced size starts loading the full picture. */
export const fullPrefetchShare = 0.75;

/** The screen's size in CSS pixels; 0 x 0 where there is no screen (server rendering). */
export function screenSize(): Size {
  if (typeof screen === 'undefined') return { width: 0, height: 0 };
  return { width: screen.width, height: screen.height };
}

/**
 * The long side, in device pixels, of the reduced version: the screen's, rounded up to the step,
 * but no more than the server makes, so that the version asked for is never smaller than assumed.
 */
export function reducedBox(screen: Size, ratio: number): number {
  const longSide = Math.max(screen.width, screen.height) * ratio;
  const stepped = Math.max(reducedStep, Math.ceil(longSide / reducedStep) * reducedStep);
  return Math.min(largestReduced, stepped);
}

/** Whether a reduced version can stand for the picture: a still photo larger than the box. */
export function canReduce(ext: string, natural: Size, box: number): boolean {
  return (
    reducibleExtensions.has(ext) &&
    natural.width > 0 &&
    natural.height > 0 &&
    Math.max(natural.width, natural.height) > box
  );
}

/** The long side of the picture on the screen, in device pixels, at `scale`. */
export function shownLongSide(natural: Size, scale: number, ratio: number): number {
  return Math.max(natural.width, natural.height) * scale * ratio;
}

/** Whether the screen shows the picture larger than the reduced version holds. */
export function needsFull(natural: Size, scale: number, ratio: number, box: number): boolean {
  return shownLongSide(natural, scale, ratio) > box;
}

/** Whether to start loading the full picture now, ahead of needing it. */
export function wantsFull(natural: Size, scale: number, ratio: number, box: number): boolean {
  return shownLongSide(natural, scale, ratio) > box * fullPrefetchShare;
}
