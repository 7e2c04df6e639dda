// The page addresses a file only through the host's loopback media server. These builders are
// the one place where a path becomes a URL, so the encoding rule lives here alone.
//
// The whole path is one URI component: `encodeURIComponent` writes "/", "&", "?", "#" and "%"
// as %XX, so no file name can add to or change the query the server reads. A lone surrogate
// (possible in a name that arrived as text) would make it throw and take the view down with
// it; it is replaced by U+FFFD first, as the host does for names that are not valid UTF-8.

import { mediaBase } from '$lib/host-bridge/host';

/** The fields of an item that its URLs are made of. */
export interface MediaSource {
  path: string;
  modified: number;
  size: number;
}

/** Address of a path on the media server, without a query. */
export function schemeUrl(path: string): string {
  return mediaBase() + encodeURIComponent(path.toWellFormed());
}

/**
 * URL of the whole file. The query is a cache key the server ignores: a file whose time or
 * length changes gets a new URL, an unchanged file keeps the engine's cached answers.
 */
export function mediaUrl(item: MediaSource): string {
  return `${schemeUrl(item.path)}?m=${item.modified}-${item.size}`;
}

/** URL of the picture (or an MP3's cover) reduced to fit in n x n pixels. */
export function thumbnailUrl(item: MediaSource, n: number): string {
  return `${mediaUrl(item)}&w=${n}`;
}

/** URL of the whole picture reduced to fit in n x n pixels (any n up to 8192), for the viewer. */
export function reducedUrl(item: MediaSource, n: number): string {
  return `${mediaUrl(item)}&s=${n}`;
}

/** URL of an MP3's cover picture. */
export function coverUrl(item: MediaSource): string {
  return `${mediaUrl(item)}&cover`;
}

/** URL of a converted video; its name already changes with every conversion. */
export function convertedUrl(path: string): string {
  return schemeUrl(path);
}

/** The sizes asked for, so that cached thumbnails and grabbed frames serve several places. */
export const thumbnailSizes = [64, 128, 256, 512] as const;

/**
 * Thumbnail size for a box of `cssPixels`: the box in device pixels (ratio read now, 1 when the
 * window reports none), rounded up to 64, 128 or 256, else 512.
 */
export function thumbnailSize(cssPixels: number): number {
  const devicePixels = cssPixels * devicePixelRatio();
  for (const size of thumbnailSizes) if (devicePixels <= size) return size;
  return 512;
}

/** The window's device pixel ratio, 1 when it reports none (or there is no window). */
export function devicePixelRatio(): number {
  return (typeof window === 'undefined' ? 0 : window.devicePixelRatio) || 1;
}
