// The page addresses a file only through the host's loopback media server.

import { mediaBase } from '$lib/host';

/** URL of the whole file. */
export function mediaUrl(path: string): string {
  return mediaBase() + encodeURIComponent(path);
}
