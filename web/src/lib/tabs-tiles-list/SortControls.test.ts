import { render } from 'svelte/server';
import { beforeEach, describe, expect, it } from 'vitest';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import SortControls from '$lib/tabs-tiles-list/SortControls.svelte';
import { moveItem } from '$lib/tabs-tiles-list/sorting';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
} from '$lib/workspace/workspace.svelte';

const html = () => render(SortControls).body;
const options = () => [...html().matchAll(/<option[^>]*>([^<]*)<\/option>/g)].map((m) => m[1]);
const selected = () => html().match(/<option[^>]*selected[^>]*>([^<]*)<\/option>/)?.[1];

beforeEach(() => {
  resetSettingsForTests();
  resetWorkspaceForTests();
  appSettings.lang = 'de';
});

describe('SortControls', () => {
  it('offers own order, name and age without a direction button in the own order', () => {
    expect(options()).toEqual(['Individuell', 'Name', 'Alter']);
    expect(selected()).toBe('Individuell');
    expect(html()).not.toContain('Aufsteigend');
  });

  it('lists a key chosen elsewhere as a fourth entry and shows its direction', () => {
    appSettings.sortKey = 'pixels';
    appSettings.sortAsc = false;
    expect(options()).toEqual(['Individuell', 'Name', 'Alter', 'Abmessungen']);
    expect(selected()).toBe('Abmessungen');
    expect(html()).toContain('title="Absteigend"');
  });

  it('falls back to the own order and drops the direction button after a drag', () => {
    appSettings.sortKey = 'size';
    workspace.items = ['/p/a', '/p/b'].map((path) => createMediaItem(path));
    workspace.active = 0;
    moveItem(0, 2);
    expect(selected()).toBe('Individuell');
    expect(html()).not.toMatch(/Aufsteigend|Absteigend/);
  });

  it('speaks English when the language is English', () => {
    appSettings.lang = 'en';
    appSettings.sortKey = 'modified';
    expect(options()).toEqual(['Custom', 'Name', 'Age']);
    expect(html()).toContain('title="Sort · drag files for your own order"');
    expect(html()).toContain('title="Ascending"');
  });
});
