// What a `Thumbnail` shows, and the frame grab that gives audio and video their length and
// videos their picture. Plain functions, so the decision order can be checked without a page.

import type { FrameGrab } from '$lib/thumbnails/frame-grabber';
import { mediaUrl } from '$lib/host-bridge/media-urls';
import { applyMediaMetadata, type MediaItem } from '$lib/workspace/workspace.svelte';
import { isStopped } from '$lib/workspace/stopped-files';

export type ThumbnailShows = 'badge' | 'frame' | 'video-icon' | 'picture' | 'music-icon';

/**
 * The first that applies: not loaded, a badge; a video, its grabbed frame or the video icon;
 * the back end's thumbnail unless it failed, the file information carries an error or the
 * display stopped on the file; the music icon for audio; else the badge.
 */
export function thumbnailShows(
  item: MediaItem,
  failed: boolean,
  frame: string | null,
): ThumbnailShows {
  if (!item.loaded) return 'badge';
  if (item.kind === 'video') return frame ? 'frame' : 'video-icon';
  if (!failed && !item.error && !isStopped(item)) return 'picture';
  if (item.kind === 'audio') return 'music-icon';
  return 'badge';
}

export interface GrabRequest {
  url: string;
  /** Longest side of the frame in device pixels; 0 for audio, which yields only its length. */
  size: number;
}

/**
 * The grab an item needs, or null: images never, videos only in a codec the engine plays, and
 * no file the display stopped on.
 */
export function grabRequest(
  item: MediaItem,
  size: number,
  canPlay: (codec: string | null) => boolean,
): GrabRequest | null {
  if (!item.loaded || item.kind === 'image' || isStopped(item) || !canPlay(item.codec)) return null;
  return { url: mediaUrl(item), size: item.kind === 'video' ? size : 0 };
}

/**
 * Stores a grab's result for the item that asked, unless a later run replaced this one or the
 * component is gone (`current` false). Returns the frame to show, or undefined when dropped.
 */
export function acceptGrab(
  itemId: number,
  result: FrameGrab | null,
  current: boolean,
): string | null | undefined {
  if (!result || !current) return undefined;
  applyMediaMetadata(itemId, result.width, result.height, result.duration);
  return result.frame;
}
