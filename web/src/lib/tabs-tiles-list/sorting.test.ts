import { beforeEach, describe, expect, it } from 'vitest';
import { appSettings, resetSettingsForTests, type SortKey } from '$lib/settings/settings.svelte';
import {
  applySort,
  moveItem,
  setSort,
  sortChoices,
  sortComparator,
  toggleSort,
} from '$lib/tabs-tiles-list/sorting';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';

function item(path: string, values: Partial<MediaItem> = {}): MediaItem {
  return { ...createMediaItem(path), ...values };
}

function open(items: MediaItem[], active = 0) {
  workspace.items = items;
  workspace.active = active;
}

const names = () => workspace.items.map((entry) => entry.name);
const activeName = () => workspace.items[workspace.active]?.name;

beforeEach(() => {
  resetWorkspaceForTests();
  resetSettingsForTests();
});

describe('sortComparator', () => {
  const sign = (value: number) => Math.sign(value);
  const cases: { key: Exclude<SortKey, ''>; a: MediaItem; b: MediaItem; expected: number }[] = [
    { key: 'name', a: item('/p/img2.png'), b: item('/p/img10.png'), expected: -1 },
    { key: 'name', a: item('/p/Äpfel.png'), b: item('/p/apfel.png'), expected: 0 },
    {
      key: 'format',
      a: item('/p/b.jpg'),
      b: item('/p/a.png', { format: 'JPEG', loaded: true }),
      expected: 1,
    },
    {
      key: 'format',
      a: item('/p/z.gif'),
      b: item('/p/b.png', { format: 'JPEG', loaded: true }),
      expected: -1,
    },
    {
      key: 'pixels',
      a: item('/p/b.png', { width: 10, height: 10 }),
      b: item('/p/a.png', { width: 200, height: 1 }),
      expected: -1,
    },
    {
      key: 'duration',
      a: item('/p/a.mp3', { duration: 61 }),
      b: item('/p/b.mp3', { duration: 9.5 }),
      expected: 1,
    },
    {
      key: 'size',
      a: item('/p/b.png', { size: 5 }),
      b: item('/p/a.png', { size: 5 }),
      expected: 1,
    },
    {
      key: 'modified',
      a: item('/p/z.png', { modified: 1 }),
      b: item('/p/a.png', { modified: 2 }),
      expected: -1,
    },
    { key: 'folder', a: item('/b/a.png'), b: item('/a/z.png'), expected: 1 },
    { key: 'folder', a: item('/a/x2/b.png'), b: item('/a/x10/a.png'), expected: -1 },
  ];

  it.each(cases)('$key: $a.path against $b.path', ({ key, a, b, expected }) => {
    expect(sign(sortComparator(key)(a, b))).toBe(expected);
  });
});

describe('applySort', () => {
  it('keeps the active item active at its new index', () => {
    open([item('/p/c.png'), item('/p/a.png'), item('/p/b.png')], 0);
    setSort('name');
    expect(names()).toEqual(['a.png', 'b.png', 'c.png']);
    expect(activeName()).toBe('c.png');
  });

  it('reverses the whole comparison when descending, name tie-break included', () => {
    open([
      item('/p/a.png', { size: 1 }),
      item('/p/b.png', { size: 1 }),
      item('/p/c.png', { size: 2 }),
    ]);
    setSort('size', false);
    expect(names()).toEqual(['c.png', 'b.png', 'a.png']);
  });

  it('keeps items equal in both keys in their order', () => {
    open([item('/p/x/Äpfel.png'), item('/q/apfel.png')]);
    const before = workspace.items;
    setSort('name');
    expect(names()).toEqual(['Äpfel.png', 'apfel.png']);
    expect(workspace.items).toBe(before); // unchanged order writes nothing
  });

  it('does nothing in the user’s own order', () => {
    open([item('/p/b.png'), item('/p/a.png')]);
    appSettings.sortKey = '';
    applySort();
    expect(names()).toEqual(['b.png', 'a.png']);
  });
});

describe('toggleSort', () => {
  it('flips the direction of the current key and starts another key ascending', () => {
    setSort('size', true);
    toggleSort('size');
    expect(appSettings).toMatchObject({ sortKey: 'size', sortAsc: false });
    toggleSort('size');
    expect(appSettings).toMatchObject({ sortKey: 'size', sortAsc: true });
    toggleSort('size');
    toggleSort('name');
    expect(appSettings).toMatchObject({ sortKey: 'name', sortAsc: true });
  });
});

describe('moveItem', () => {
  const cases: { from: number; slot: number; expected: string }[] = [
    { from: 2, slot: 3, expected: 'abcd' },
    { from: 2, slot: 2, expected: 'abcd' },
    { from: 2, slot: 0, expected: 'cabd' },
    { from: 0, slot: 4, expected: 'bcda' },
    { from: 0, slot: 2, expected: 'bacd' },
    { from: 3, slot: 1, expected: 'adbc' },
    { from: 4, slot: 0, expected: 'abcd' },
  ];

  it.each(cases)('from $from to slot $slot gives $expected', ({ from, slot, expected }) => {
    open(
      ['a', 'b', 'c', 'd'].map((name) => item(`/p/${name}`)),
      1,
    );
    moveItem(from, slot);
    expect(names().join('')).toBe(expected);
    expect(activeName()).toBe('b');
  });

  it('switches to the user’s own order and keeps the direction', () => {
    open([item('/p/a', { size: 1 }), item('/p/b', { size: 2 })]);
    setSort('size', false);
    moveItem(0, 2);
    expect(appSettings).toMatchObject({ sortKey: '', sortAsc: false });
  });
});

describe('sortChoices', () => {
  it('lists own order, name and age, plus another current key', () => {
    expect(sortChoices('')).toEqual(['', 'name', 'modified']);
    expect(sortChoices('modified')).toEqual(['', 'name', 'modified']);
    expect(sortChoices('pixels')).toEqual(['', 'name', 'modified', 'pixels']);
  });
});
