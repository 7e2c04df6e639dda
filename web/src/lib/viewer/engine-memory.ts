// The engine keeps the decoded pictures, caches and heap pages of pictures the page has let go
// of until it feels memory pressure, which a viewer on a roomy machine may never do: fifty
// photos shown and closed left its web process some 20 MB above its start, 500 tiles scrolled
// through and back about as much. Once the page has let go of its last pictures, or of many, and
// is then quiet for a moment, it asks the host to have the engine give them back. Not after
// every one: a release also drops the decoded pixels of what is still shown and the compiled
// script, which then cost their time once more.
import { releaseEngineMemory } from '$lib/host-bridge/host';
import { workspace } from '$lib/workspace/workspace.svelte';

/** Quiet after the last picture let go before the engine is asked (scrolling lets go of many). */
export const quietBeforeReleaseMs = 2000;
/** So many pictures let go since the last release are worth one while items stay open. */
export const manyPicturesLetGo = 100;

let letGo = 0;
let timer: ReturnType<typeof setTimeout> | undefined;

/** Counts a picture the page let go of, and asks for the release once due. */
export function pictureLetGo(): void {
  letGo += 1;
  clearTimeout(timer);
  timer = setTimeout(releaseWhenDue, quietBeforeReleaseMs);
}

function releaseWhenDue(): void {
  timer = undefined;
  if (letGo < manyPicturesLetGo && workspace.items.length > 0) return;
  letGo = 0;
  // A refused or unavailable release leaves the memory where it is; nothing else depends on it.
  releaseEngineMemory().catch(() => {});
}

/** Test hook: nothing counted, nothing due. */
export function resetEngineMemoryForTests(): void {
  clearTimeout(timer);
  timer = undefined;
  letGo = 0;
}
