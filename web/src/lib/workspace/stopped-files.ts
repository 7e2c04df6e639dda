// Files the display stopped on: each was on screen at two ends of the engine's web process in
// this run of the program, so the host names them to every later load of the page (the start-up
// passes them on). They are shown as their error and never handed to the engine again: no
// picture, no playback, no thumbnail. Page thread only.

import { pathKey } from '$lib/workspace/paths';

let stopped = new Set<string>();

/** Takes the host's list; called once, by the start-up, before anything is opened. */
export function setStoppedFiles(paths: readonly string[]): void {
  stopped = new Set(paths.map(pathKey));
}

/** Whether the display stopped on this file. */
export function isStopped(item: { path: string }): boolean {
  return stopped.size > 0 && stopped.has(pathKey(item.path));
}
