// Keeps the active item's element (the one with its `data-index`) scrolled into view in the
// tab strip, the tile grid and the list: whenever the active item or the number of items
// changes, and once when the view is created. Must run during component initialisation.

import { untrack } from 'svelte';
import type { WindowedRows } from '$lib/tabs-tiles-list/windowed-rows.svelte';
import { workspace } from '$lib/workspace/workspace.svelte';

export function keepActiveInView(rows: WindowedRows): void {
  $effect(() => {
    const active = workspace.active;
    void workspace.items.length;
    untrack(() => rows.reveal(active));
  });
}
