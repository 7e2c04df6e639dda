// The order of the open items: the user's own (order of opening, changed by dragging) or sorted
// by one key, ascending or descending, as the `sortKey` and `sortAsc` settings say. Sorting
// rearranges `workspace.items` and keeps the active item active.

import { parentFolder } from '$lib/workspace/paths';
import { appSettings, type SortKey } from '$lib/settings/settings.svelte';
import { uiLocale } from '$lib/texts/translate';
import { indexOfItem, workspace, type MediaItem } from '$lib/workspace/workspace.svelte';

/** German labels of the keys, translated where shown. */
export const sortLabels: Record<SortKey, string> = {
  '': 'Individuell',
  name: 'Name',
  modified: 'Alter',
  format: 'Format',
  pixels: 'Abmessungen',
  duration: 'Dauer',
  size: 'Grösse',
  folder: 'Ordner',
};

export type ItemComparison = (a: MediaItem, b: MediaItem) => number;

const byNumber =
  (value: (item: MediaItem) => number): ItemComparison =>
  (a, b) =>
    value(a) - value(b);

/** Comparison of two items by the key; every key but "name" breaks ties by name. */
export function sortComparator(key: Exclude<SortKey, ''>): ItemComparison {
  // Digit runs by value ("img2" before "img10"); case and accents do not count.
  const collator = new Intl.Collator(uiLocale(), { numeric: true, sensitivity: 'base' });
  const byName: ItemComparison = (a, b) => collator.compare(a.name, b.name);
  const byText =
    (value: (item: MediaItem) => string): ItemComparison =>
    (a, b) =>
      collator.compare(value(a), value(b));
  const primary: Record<Exclude<SortKey, ''>, ItemComparison> = {
    name: byName,
    format: byText((item) => item.format || item.ext),
    pixels: byNumber((item) => item.width * item.height),
    duration: byNumber((item) => item.duration),
    size: byNumber((item) => item.size),
    modified: byNumber((item) => item.modified),
    folder: byText((item) => parentFolder(item.path)),
  };
  const compare = primary[key];
  if (key === 'name') return compare;
  return (a, b) => compare(a, b) || byName(a, b);
}

/** Puts the items in the order given, keeping the active item (by id) active. */
function replaceOrder(ordered: MediaItem[]): void {
  const activeId = workspace.items[workspace.active]?.id;
  workspace.items = ordered;
  workspace.active = activeId === undefined ? -1 : indexOfItem(activeId);
}

/** Sorts the items by the current settings; writes nothing when the order stays. */
export function applySort(): void {
  const key = appSettings.sortKey;
  const items = workspace.items;
  if (key === '' || items.length < 2) return;
  const compare = sortComparator(key);
  const sign = appSettings.sortAsc ? 1 : -1;
  // Array sort is stable: items equal under the key keep their relative order.
  const sorted = [...items].sort((a, b) => sign * compare(a, b));
  if (sorted.every((item, index) => item.id === items[index].id)) return;
  replaceOrder(sorted);
}

export function setSort(key: SortKey, ascending: boolean = appSettings.sortAsc): void {
  appSettings.sortKey = key;
  appSettings.sortAsc = ascending;
  applySort();
}

/** For column headers: the current key flips the direction, another key starts ascending. */
export function toggleSort(key: SortKey): void {
  setSort(key, key !== appSettings.sortKey || !appSettings.sortAsc);
}

/**
 * Moves the item at `from` to the insertion slot (0 before the first item, the item count after
 * the last) and switches to the user's own order.
 */
export function moveItem(from: number, slot: number): void {
  const target = slot > from ? slot - 1 : slot;
  const items = workspace.items;
  if (target === from || from < 0 || from >= items.length) return;
  const reordered = [...items];
  const [moved] = reordered.splice(from, 1);
  reordered.splice(Math.min(Math.max(target, 0), reordered.length), 0, moved);
  replaceOrder(reordered);
  appSettings.sortKey = '';
}

/** Entries of the tool bar's sort box: own order, name, age, and the current key if another. */
export function sortChoices(current: SortKey = appSettings.sortKey): SortKey[] {
  const choices: SortKey[] = ['', 'name', 'modified'];
  if (!choices.includes(current)) choices.push(current);
  return choices;
}
