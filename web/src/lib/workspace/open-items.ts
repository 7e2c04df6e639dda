// The open items by `pathKey`, kept alongside `workspace.items`, so that merging one slice of
// file information looks up its own items instead of walking all of them. Adding and replacing
// items goes through the operations here, which keep the index up to date and give the list a
// new array each time; any other change of the list (sorting assigns a new array, closing
// removes an item) shows as another array or another length, and the index is then rebuilt
// once, at the next look-up. The index also keeps the list as a plain array: walking the
// reactive list would make reactive state for every place in it, which for a folder of
// thousands of files costs more than the walk itself. Page thread only.

import { pathKey } from '$lib/workspace/paths';
import { workspace, type MediaItem } from '$lib/workspace/workspace.svelte';

const byKey = new Map<string, MediaItem>();
let plain: MediaItem[] = [];
let indexedList: MediaItem[] | undefined;
let indexedCount = -1;
// Whether any item of `plain` is audio or video; undefined until asked.
let mediaInPlain: boolean | undefined;

/** The index, rebuilt first when the list changed behind its back. */
function current(): Map<string, MediaItem> {
  const items = workspace.items;
  if (items !== indexedList || items.length !== indexedCount) {
    plain = [...items];
    byKey.clear();
    for (const item of plain) byKey.set(pathKey(item.path), item);
    remember(plain);
  }
  return byKey;
}

/** Puts the array into the list (or notes that it is there) as what the index stands for. */
function remember(list: MediaItem[], assign = false): void {
  plain = list;
  if (assign) workspace.items = list;
  indexedList = workspace.items;
  indexedCount = list.length;
  mediaInPlain = undefined;
}

/** The open item with the path key, if any. */
export function openItemByKey(key: string): MediaItem | undefined {
  return current().get(key);
}

/** The open items by key, valid until the list next changes. */
export function openItemsByKey(): ReadonlyMap<string, MediaItem> {
  return current();
}

/** The open items in display order, as a plain array valid until the list next changes. */
export function openItemsInOrder(): readonly MediaItem[] {
  current();
  return plain;
}

/**
 * Whether an audio or video file is open. Reactive through the list (its array and length),
 * which every change of it replaces; kinds never change.
 */
export function anyMediaOpen(): boolean {
  current();
  mediaInPlain ??= plain.some((item) => item.kind !== 'image');
  return mediaInPlain;
}

/**
 * Appends new items (from `createMediaItem`, whose keys are not open) to the end of the list.
 * The list gets them in one assignment: pushing thousands one by one would announce a new
 * length for each.
 */
export function appendItems(added: MediaItem[]): void {
  if (added.length === 0) return;
  const index = current();
  for (const item of added) index.set(pathKey(item.path), item);
  remember(plain.concat(added), true);
}

/** Puts a new item in the place of the one at the index. */
export function replaceItemAt(at: number, replacement: MediaItem): void {
  if (!Number.isInteger(at) || at < 0 || at >= workspace.items.length) return;
  const index = current();
  index.delete(pathKey(plain[at].path));
  index.set(pathKey(replacement.path), replacement);
  const next = plain.slice();
  next[at] = replacement;
  remember(next, true);
}
