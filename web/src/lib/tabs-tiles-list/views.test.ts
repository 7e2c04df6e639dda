import { render } from 'svelte/server';
import { beforeEach, describe, expect, it } from 'vitest';
import FileList from '$lib/tabs-tiles-list/FileList.svelte';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import TabBar from '$lib/tabs-tiles-list/TabBar.svelte';
import TileGrid, { tileMeta, trackCount } from '$lib/tabs-tiles-list/TileGrid.svelte';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';

const onmenu = () => {};

function open(...items: MediaItem[]) {
  workspace.items = items;
  workspace.active = 0;
}

function item(path: string, fields: Partial<MediaItem> = {}): MediaItem {
  return { ...createMediaItem(path), ...fields };
}

beforeEach(() => {
  resetSettingsForTests();
  resetWorkspaceForTests();
  appSettings.lang = 'de';
});

describe('tile meta text', () => {
  it.each([
    { what: 'an image not yet loaded', fields: {}, path: '/p/a.png', meta: 'PNG' },
    {
      what: 'a loaded image',
      fields: { width: 1920, height: 1080 },
      path: '/p/a.png',
      meta: '1920 × 1080',
    },
    {
      what: 'a grabbed video',
      fields: { width: 1280, height: 720, duration: 42 },
      path: '/p/v.mp4',
      meta: '1280 × 720 · 0:42',
    },
    { what: 'an MP3', fields: { duration: 205 }, path: '/p/s.mp3', meta: '3:25' },
    { what: 'a file without extension', fields: {}, path: '/p/README', meta: '' },
  ])('$what: "$meta"', ({ fields, path, meta }) => {
    expect(tileMeta(item(path, fields))).toBe(meta);
  });

  it.each([
    ['180px 180px 180px 180px 180px', 5],
    [' 200px  200px ', 2],
    ['none', 1],
    ['', 1],
    [undefined, 1],
  ])('the template "%s" has %s columns', (template, count) => {
    expect(trackCount(template)).toBe(count);
  });
});

describe('FileList', () => {
  const listHtml = () => render(FileList, { props: { onmenu } }).body;
  const headers = () =>
    [...listHtml().matchAll(/<th(\s[^>]*)?>([\s\S]*?)<\/th>/g)].map(
      ([, attributes = '', text]) => ({
        classes: attributes.match(/class="([^"]*)"/)?.[1] ?? '',
        text: text.replace(/<!--[^>]*-->/g, '').replace(/<[^>]+>/g, '').replace(/\s+/g, ' ').trim(),
      }),
    );

  it('marks the sort column with its direction, numeric columns right-aligned', () => {
    appSettings.sortKey = 'size';
    appSettings.sortAsc = false;
    expect(headers()).toEqual([
      { classes: 'c-thumb', text: '' },
      { classes: '', text: 'Name' },
      { classes: '', text: 'Format' },
      { classes: 'num', text: 'Abmessungen' },
      { classes: 'num', text: 'Dauer' },
      { classes: 'num sorted', text: 'Grösse ▼' },
      { classes: '', text: 'Geändert' },
      { classes: '', text: 'Ordner' },
    ]);
    appSettings.sortAsc = true;
    expect(headers()[5].text).toBe('Grösse ▲');
    appSettings.lang = 'en';
    expect(headers().map((header) => header.text)).toContain('Modified');
  });

  it('leaves the cells of an unloaded item empty and names its folder', () => {
    open(item('/home/u/Bilder/a.png'));
    const body = render(FileList, { props: { onmenu } }).body;
    const row = body.match(/<tr data-index="0" class="active">([\s\S]*?)<\/tr>/)?.[1] ?? '';
    const cells = [...row.matchAll(/<td([^>]*)>([\s\S]*?)<\/td>/g)].map(([, , text]) =>
      text.replace(/<!--[^>]*-->/g, '').trim(),
    );
    expect(cells.slice(1)).toEqual(['a.png', 'PNG', '', '', '', '', '/home/u/Bilder']);
    expect(row).toContain('<td class="c-dir" title="/home/u/Bilder">');
    expect(row).toContain('<td class="c-name" title="/home/u/Bilder/a.png">');
  });
});

describe('TabBar and TileGrid', () => {
  it('give every tab and tile its index, the path as tooltip and the active mark', () => {
    open(item('/p/a.png'), item('/p/b.mp4', { loaded: true }));
    workspace.active = 1;
    const tabs = render(TabBar, { props: { onmenu } }).body;
    expect(tabs).toMatch(/<div class="tab" data-index="0" title="\/p\/a.png"/);
    expect(tabs).toMatch(/<div class="tab active" data-index="1" title="\/p\/b.mp4"/);
    expect(tabs).toContain('title="Schliessen (Ctrl+W)"');

    const tiles = render(TileGrid, { props: { onmenu } }).body;
    expect(tiles).toContain('style="--tile: 180px;"');
    expect(tiles).toMatch(/<button class="tile active" data-index="1" title="\/p\/b.mp4"/);
    // The play badge only on audio and video.
    expect(tiles.match(/class="play-badge/g)?.length).toBe(1);
    expect(tiles).toContain('<div class="tile-meta">PNG</div>');
  });
});
