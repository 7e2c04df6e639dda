import { render } from 'svelte/server';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { folderLists, resetFoldersForTests } from '$lib/workspace/folders.svelte';
import { appSettings, resetSettingsForTests, type OpenMode } from '$lib/settings/settings.svelte';
import ViewerPage from '$lib/page-shell/ViewerPage.svelte';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
} from '$lib/workspace/workspace.svelte';
import { setStoppedFiles } from '$lib/workspace/stopped-files';
import { closeStartGateForTests, openStartGate } from '$lib/page-shell/start-gate.svelte';

vi.mock('$lib/host-bridge/host', () => ({
  engineRestart: vi.fn(() => null),
  reportWorkspace: vi.fn(async () => null),
  invoke: vi.fn(async () => []),
  listen: vi.fn(async () => () => {}),
  onDragDrop: vi.fn(async () => () => {}),
  setTitle: vi.fn(async () => null),
  setTheme: vi.fn(async () => null),
  isFullscreen: vi.fn(async () => false),
  setFullscreen: vi.fn(async () => null),
  revealItemInDir: vi.fn(async () => null),
  getVersion: vi.fn(async () => '1.2.0'),
  openDialog: vi.fn(async () => null),
  ask: vi.fn(async () => false),
  mediaBase: () => 'http://127.0.0.1:1/t/',
}));

const html = () => render(ViewerPage).body;
const titles = () => [...html().matchAll(/title="([^"]*)"/g)].map((match) => match[1]);

function open(mode: OpenMode, ...paths: string[]) {
  appSettings.openMode = mode;
  workspace.items = paths.map((path) => {
    const item = createMediaItem(path);
    item.loaded = true;
    item.width = 640;
    item.height = 480;
    item.format = 'PNG';
    return item;
  });
  workspace.active = paths.length > 0 ? 0 : -1;
}

beforeEach(() => {
  resetSettingsForTests();
  resetWorkspaceForTests();
  resetFoldersForTests();
  setStoppedFiles([]);
  appSettings.lang = 'de';
  openStartGate();
});

describe('ViewerPage', () => {
  it('leaves bars and views out until the start-up has opened its files', () => {
    closeStartGateForTests();
    open('tabs', '/pics/b.png');
    const body = html();
    expect(body).not.toContain('class="toolbar"');
    expect(body).not.toContain('class="statusbar"');
    expect(body).not.toContain('b.png');
    expect(body).toContain('class="media-park"');
  });

  it('shows the empty panel and no item tools without items', () => {
    open('tabs');
    const body = html();
    expect(body).toContain('Dateien hierher ziehen');
    expect(body).toContain('Keine Dateien geöffnet');
    expect(body).toContain('PNG · JPG · BMP · GIF · TIF · MP3 · MP4 · MOV');
    expect(titles()).not.toContain('Diashow starten (F5)');
    expect(titles()).not.toContain('Vollbild (F11)');
    expect(body).not.toContain('sort-select');
    expect(body).not.toContain('class="tabbar"');
  });

  it('shows the single view tools and the folder position for one tab', () => {
    open('tabs', '/pics/b.png');
    folderLists.set(
      '/pics',
      ['a', 'b', 'c', 'd', 'e'].map((name) => `/pics/${name}.png`),
    );
    const shown = titles();
    expect(shown).not.toContain('Diashow starten (F5)');
    expect(shown).toContain('Vorherige Datei (←)');
    expect(shown).toContain('Nächste Datei (→)');
    expect(shown).toContain('Einpassen (0)');
    expect(shown).toContain('Lineale (Ctrl+R) · Hilfslinien (Ctrl+H)');
    expect(shown).toContain('Vollbild (F11)');
    expect(shown).not.toContain('Zurück zur Übersicht (Esc)');
    expect(html()).toContain('2 / 5');
    expect(html()).toContain('640 × 480 px');
  });

  it('shows slider and sort in the tile overview, the back button in its single view', () => {
    open('tiles', '/pics/a.png', '/pics/b.png');
    let shown = titles();
    expect(shown).toContain('Kachelgrösse');
    expect(shown).toContain('Diashow starten (F5)');
    expect(shown).not.toContain('Vollbild (F11)');
    expect(html()).toContain('sort-select');

    workspace.viewing = true;
    shown = titles();
    expect(shown).not.toContain('Kachelgrösse');
    expect(html()).not.toContain('sort-select');
    expect(shown).toContain('Zurück zur Übersicht (Esc)');
    expect(shown).toContain('Vollbild (F11)');
  });

  it('has no zoom tools for audio and shows the running slideshow', () => {
    open('tabs', '/music/a.mp3', '/music/b.png');
    appSettings.slideshow = true;
    const shown = titles();
    expect(shown).toContain('Diashow beenden (F5)');
    expect(shown).not.toContain('Einpassen (0)');
    expect(html()).not.toContain('zoom-label');
  });

  it('shows a file the display stopped on as its error, never its picture or medium', () => {
    setStoppedFiles(['/pics/bad.png', '/clips/bad.mp4']);
    open('tabs', '/pics/bad.png', '/clips/bad.mp4', '/pics/good.png');
    const stoppedText = 'Die Anzeige ist bei dieser Datei stehen geblieben.';
    const sources = (body: string) => [...body.matchAll(/src="([^"]*)"/g)].map((m) => m[1]);
    let body = html();
    expect(body).toContain('Bild kann nicht angezeigt werden.');
    expect(body).toContain(stoppedText);
    expect(sources(body).filter((src) => src.includes('bad'))).toEqual([]);

    workspace.active = 1;
    body = html();
    expect(body).toContain(stoppedText);
    expect(body).not.toContain('media-frame');
    expect(body).not.toContain('class="player"');

    workspace.active = 2;
    body = html();
    expect(body).not.toContain(stoppedText);
    expect(sources(body).some((src) => src.includes('good.png'))).toBe(true);
  });

  it('reads the zoom label as 100 % and speaks English', () => {
    open('window', '/pics/a.png');
    appSettings.lang = 'en';
    expect(html()).toContain('100 %');
    expect(titles()).toContain('Rulers (Ctrl+R) · Guides (Ctrl+H)');
    expect(titles()).toContain('Settings (Ctrl+,)');
    expect(html()).not.toContain('class="tabbar"');
  });
});
