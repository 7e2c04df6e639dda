// Keeps the active item's element (the one with its `data-index`) scrolled into view in the
// tab strip, the tile grid and the list. Must run during component initialisation.

import { workspace } from '$lib/workspace/workspace.svelte';

export function keepActiveInView(
  container: () => HTMLElement | undefined,
  options: ScrollIntoViewOptions = { block: 'nearest' },
): void {
  $effect(() => {
    const active = workspace.active;
    void workspace.items.length;
    container()?.querySelector(`[data-index="${active}"]`)?.scrollIntoView(options);
  });
}
