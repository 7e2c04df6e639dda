import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { playback, resetPlaybackForTests } from '$lib/playback/playback.svelte';
import { appSettings, resetSettingsForTests, type OpenMode } from '$lib/settings/settings.svelte';
import {
  autoplayStep,
  setOpenMode,
  shellView,
  toggleSlideshow,
  windowTitle,
} from '$lib/page-shell/viewer-page';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';

function open(mode: OpenMode, ...paths: string[]): MediaItem[] {
  appSettings.openMode = mode;
  workspace.items = paths.map((path) => {
    const item = createMediaItem(path);
    item.loaded = true;
    item.codec = item.kind === 'video' ? 'H.264' : null;
    return item;
  });
  workspace.active = paths.length > 0 ? 0 : -1;
  return workspace.items;
}

beforeEach(() => {
  resetSettingsForTests();
  resetWorkspaceForTests();
  resetPlaybackForTests();
});

describe('shellView', () => {
  it.each([
    { mode: 'tabs', viewing: false, single: true },
    { mode: 'window', viewing: false, single: true },
    { mode: 'tiles', viewing: false, single: false },
    { mode: 'list', viewing: true, single: true },
  ] as const)('$mode, viewing $viewing: single view $single', ({ mode, viewing, single }) => {
    open(mode, '/p/a.png');
    workspace.viewing = viewing;
    const view = shellView();
    expect(view.inSingleView).toBe(single);
    expect(view.imageToolsShown).toBe(single);
  });

  it('shows the zoom tools for a video only while it plays in the viewer', () => {
    const [video] = open('tabs', '/p/v.mp4');
    expect(shellView().imageToolsShown).toBe(false);
    playback.id = video.id;
    expect(shellView().videoInViewer).toBe(true);
    expect(shellView().imageToolsShown).toBe(true);
    playback.failed = video.id;
    expect(shellView().imageToolsShown).toBe(false);
  });

  it('has no single view without items', () => {
    open('tabs');
    expect(shellView()).toMatchObject({ active: undefined, inSingleView: false });
  });
});

describe('windowTitle', () => {
  it('names the item before the product, with an en dash', () => {
    expect(windowTitle(createMediaItem('/p/IMG_0001.JPG'))).toBe(
      'IMG_0001.JPG – Tarqel Halvenmoor',
    );
    expect(windowTitle(undefined)).toBe('Tarqel Halvenmoor');
  });
});

describe('toggleSlideshow', () => {
  it('opens the single view in the list overview', () => {
    open('list', '/p/a.png', '/p/b.png');
    toggleSlideshow();
    expect(appSettings.slideshow).toBe(true);
    expect(workspace.viewing).toBe(true);
    toggleSlideshow();
    expect(appSettings.slideshow).toBe(false);
    expect(workspace.viewing).toBe(true);
  });

  it('leaves the view alone in tabs', () => {
    open('tabs', '/p/a.png', '/p/b.png');
    toggleSlideshow();
    expect(workspace.viewing).toBe(false);
  });
});

describe('autoplayStep', () => {
  afterEach(() => vi.useRealTimers());

  it('starts a medium once when it comes into view, again after leaving it', () => {
    const [song] = open('tabs', '/p/a.mp3', '/p/b.png');
    let last = autoplayStep(shellView(), 0);
    expect(last).toBe(song.id);
    expect(playback).toMatchObject({ id: song.id, paused: false });

    playback.paused = true; // the user paused it: looking again changes nothing
    last = autoplayStep(shellView(), last);
    expect(playback.paused).toBe(true);

    // Still the current medium: coming back to it keeps it paused.
    workspace.active = 1;
    last = autoplayStep(shellView(), last);
    expect(last).toBe(0);
    workspace.active = 0;
    last = autoplayStep(shellView(), last);
    expect(playback.paused).toBe(true);

    // Once another medium took over, coming back starts it again.
    workspace.active = 1;
    last = autoplayStep(shellView(), last);
    playback.id = 0;
    workspace.active = 0;
    autoplayStep(shellView(), last);
    expect(playback).toMatchObject({ id: song.id, paused: false });
  });

  it('waits for the file information and skips media that need converting', () => {
    const [video] = open('tabs', '/p/v.mov');
    video.loaded = false;
    expect(autoplayStep(shellView(), 0)).toBe(0);
    video.loaded = true;
    video.codec = 'ProRes';
    expect(autoplayStep(shellView(), 0)).toBe(video.id);
    expect(playback.id).toBe(0);
  });

  it('starts nothing else within the hold after a mode switch', () => {
    vi.useFakeTimers();
    const [first, second] = open('tiles', '/p/a.mp4', '/p/b.mp4');
    playback.id = first.id;
    playback.paused = false;
    workspace.active = 1;
    setOpenMode('tabs');
    expect(workspace.viewing).toBe(false);
    expect(autoplayStep(shellView(), 0)).toBe(second.id);
    expect(playback.id).toBe(first.id);
  });
});
