// Keeps the active item's element (the one with its `data-index`) scrolled into view in the
// tab strip, the tile grid and the list. Must run during component initialisation.
//
// A windowed view renders only the items near its viewport; `reveal` then scrolls the active
// item's row into range first, and its element is brought into view once it is rendered.

import { tick, untrack } from 'svelte';
import { workspace } from '$lib/workspace/workspace.svelte';

function activeElement(container: HTMLElement | undefined, active: number): Element | null {
  return container?.querySelector(`[data-index="${active}"]`) ?? null;
}

export function keepActiveInView(
  container: () => HTMLElement | undefined,
  options: ScrollIntoViewOptions = { block: 'nearest' },
  reveal?: (index: number) => void,
): void {
  $effect(() => {
    const active = workspace.active;
    void workspace.items.length;
    const element = activeElement(container(), active);
    if (element || !reveal) {
      element?.scrollIntoView(options);
      return;
    }
    untrack(() => reveal(active));
    void tick().then(() => {
      if (workspace.active === active) activeElement(container(), active)?.scrollIntoView(options);
    });
  });
}
