// Full screen of the page's own window. The host is asked for the window's real state each
// time, since the window manager may have changed it behind the page's back. Page thread only.

import { isFullscreen, setFullscreen } from '$lib/host-bridge/host';
import { workspace } from '$lib/workspace/workspace.svelte';

/** Switches full screen; the workspace's flag changes only when the host did it. */
export async function toggleFullscreen(): Promise<void> {
  try {
    const next = !(await isFullscreen());
    await setFullscreen(next);
    workspace.fullscreen = next;
  } catch {
    // The window stays as it is, and so does the flag.
  }
}
