// Full screen of the page's own window. The window manager applies a request later, or never
// (none runs, or it refuses), so the page's flag follows what the host reports the window to be,
// never what was asked. Page thread only.

import { isFullscreen, listen, setFullscreen, type UnlistenFn } from '$lib/host-bridge/host';
import { workspace } from '$lib/workspace/workspace.svelte';

let pending: Promise<void> = Promise.resolve();

/**
 * Switches full screen. Presses in quick succession run one after the other, each on the state
 * the previous one left, so two presses always end where they began.
 */
export function toggleFullscreen(): Promise<void> {
  pending = pending.then(switchOnce);
  return pending;
}

async function switchOnce(): Promise<void> {
  try {
    if (workspace.fullscreen || (await isFullscreen())) {
      // Leaving always brings the bars back, whatever the window manager makes of it.
      workspace.fullscreen = false;
      await setFullscreen(false);
      return;
    }
    // The host answers once the window is in full screen, or has given up waiting for it.
    await setFullscreen(true);
    workspace.fullscreen = await isFullscreen();
  } catch {
    // The window stays as it is, and so does the flag.
  }
}

/**
 * Keeps the flag with the window when the window manager changes full screen on its own, and
 * takes the window's state once, for a window restored in full screen before the page listened.
 */
export async function followFullscreen(): Promise<UnlistenFn> {
  const unlisten = await listen<boolean>('hmr://fullscreen', (on) => {
    workspace.fullscreen = on === true;
  });
  isFullscreen().then(
    (on) => (workspace.fullscreen = on),
    () => {},
  );
  return unlisten;
}
