import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  contextMenuEntries,
  placeMenu,
  runMenuAction,
  type MenuActions,
  type MenuContext,
} from '$lib/menus-and-dialogs/context-menu';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import { resetWorkspaceForTests, workspace } from '$lib/workspace/workspace.svelte';

const actions: MenuActions = {
  openSingleView: () => {},
  toggleRulers: () => {},
  toggleGuides: () => {},
  clearGuides: () => {},
  openInNewWindow: () => {},
  reveal: () => {},
  copyPath: () => {},
  close: () => {},
};

const image: MenuContext = {
  openMode: 'tabs',
  viewing: false,
  imageToolsShown: true,
  rulers: false,
  guides: true,
  hasGuides: false,
};

// Labels with hints; a separator shows as "—".
const lines = (context: MenuContext) =>
  contextMenuEntries(context, actions).map((entry) =>
    entry ? (entry.hint ? `${entry.label} [${entry.hint}]` : entry.label) : '—',
  );

beforeEach(() => {
  resetSettingsForTests();
  resetWorkspaceForTests();
  appSettings.lang = 'de';
});

describe('contextMenuEntries', () => {
  const common = ['In neuem Fenster öffnen', 'Im Dateimanager zeigen', 'Pfad kopieren', '—'];

  it.each<{ name: string; context: MenuContext; expected: string[] }>([
    {
      name: 'an image tab',
      context: image,
      expected: [
        'Lineale einblenden [Ctrl+R]',
        'Hilfslinien ausblenden [Ctrl+H]',
        '—',
        ...common,
        'Tab schliessen [Ctrl+W]',
      ],
    },
    {
      name: 'an image with guides and rulers on',
      context: { ...image, openMode: 'window', rulers: true, guides: false, hasGuides: true },
      expected: [
        'Lineale ausblenden [Ctrl+R]',
        'Hilfslinien einblenden [Ctrl+H]',
        'Hilfslinien löschen',
        '—',
        ...common,
        'Schliessen [Ctrl+W]',
      ],
    },
    {
      name: 'a tile in the overview',
      context: { ...image, openMode: 'tiles', imageToolsShown: false },
      expected: ['Anzeigen [Enter]', ...common, 'Aus Liste entfernen [Ctrl+W]'],
    },
    {
      name: 'the single view opened from the list',
      context: { ...image, openMode: 'list', viewing: true },
      expected: [
        'Lineale einblenden [Ctrl+R]',
        'Hilfslinien ausblenden [Ctrl+H]',
        '—',
        ...common,
        'Aus Liste entfernen [Ctrl+W]',
      ],
    },
    {
      name: 'audio or a video not playing in the viewer',
      context: { ...image, imageToolsShown: false, hasGuides: true },
      expected: [...common, 'Tab schliessen [Ctrl+W]'],
    },
  ])('$name', ({ context, expected }) => {
    expect(lines(context)).toEqual(expected);
  });

  it('speaks English', () => {
    appSettings.lang = 'en';
    expect(lines({ ...image, openMode: 'tiles' })).toEqual([
      'View [Enter]',
      'Show rulers [Ctrl+R]',
      'Hide guides [Ctrl+H]',
      '—',
      'Open in new window',
      'Show in file manager',
      'Copy path',
      '—',
      'Remove from list [Ctrl+W]',
    ]);
  });
});

describe('placeMenu', () => {
  const window = { width: 800, height: 600 };
  it.each([
    { name: 'at the pointer', x: 100, y: 50, expected: { left: 100, top: 50 } },
    { name: 'near the right and bottom edge', x: 790, y: 590, expected: { left: 576, top: 396 } },
    { name: 'above the top-left margin', x: 1, y: 0, expected: { left: 4, top: 4 } },
  ])('$name', ({ x, y, expected }) => {
    expect(placeMenu({ x, y }, { width: 220, height: 200 }, window)).toEqual(expected);
  });

  it('keeps a box larger than the window at the top-left margin', () => {
    expect(placeMenu({ x: 300, y: 300 }, { width: 900, height: 700 }, window)).toEqual({
      left: 4,
      top: 4,
    });
  });
});

describe('runMenuAction', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('runs the action only after the click handling', async () => {
    const action = vi.fn();
    const done = runMenuAction(action);
    expect(action).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(action).toHaveBeenCalledOnce();
  });

  it.each([
    { name: 'a rejection', action: () => Promise.reject('Kein Dateimanager') },
    {
      name: 'a throw',
      action: () => {
        throw new Error('Kein Dateimanager');
      },
    },
  ])('shows $name as a status message', async ({ action }) => {
    const done = runMenuAction(action);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(workspace.message).toBe('Kein Dateimanager');
  });
});
