// The open items by `pathKey`, kept alongside `workspace.items`, so that merging one slice of
// file information looks up its own items instead of walking all of them. Adding and replacing
// items goes through the operations here, which keep the index up to date; any other change
// of the list (sorting assigns a new array, closing removes an item) shows as another array or
// another length, and the index is then rebuilt once, at the next look-up. Page thread only.

import { pathKey } from '$lib/workspace/paths';
import { workspace, type MediaItem } from '$lib/workspace/workspace.svelte';

const byKey = new Map<string, MediaItem>();
let indexedList: MediaItem[] | undefined;
let indexedCount = -1;

/** The index, rebuilt first when the list changed behind its back. */
function current(): Map<string, MediaItem> {
  const items = workspace.items;
  if (items !== indexedList || items.length !== indexedCount) {
    byKey.clear();
    for (const item of items) byKey.set(pathKey(item.path), item);
    indexedList = items;
    indexedCount = items.length;
  }
  return byKey;
}

/** The open item with the path key, if any. */
export function openItemByKey(key: string): MediaItem | undefined {
  return current().get(key);
}

/** The open items by key, valid until the list next changes. */
export function openItemsByKey(): ReadonlyMap<string, MediaItem> {
  return current();
}

/**
 * Appends new items (from `createMediaItem`, whose keys are not open) to the end of the list.
 * The list gets them in one assignment: pushing thousands one by one would announce a new
 * length for each.
 */
export function appendItems(added: MediaItem[]): void {
  if (added.length === 0) return;
  const index = current();
  const items = [...workspace.items, ...added];
  workspace.items = items;
  for (const item of added) index.set(pathKey(item.path), item);
  indexedList = workspace.items;
  indexedCount = items.length;
}

/** Puts a new item in the place of the one at the index. */
export function replaceItemAt(at: number, replacement: MediaItem): void {
  if (!Number.isInteger(at) || at < 0 || at >= workspace.items.length) return;
  const index = current();
  index.delete(pathKey(workspace.items[at].path));
  workspace.items[at] = replacement;
  index.set(pathKey(replacement.path), workspace.items[at]);
}
