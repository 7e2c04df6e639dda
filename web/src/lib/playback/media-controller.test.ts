import { beforeEach, describe, expect, it, vi } from 'vitest';

// The shared media element is made when playback's module loads, so the fake comes first.
await vi.hoisted(() =>
  import('$lib/testing/playback-fakes').then((fakes) => fakes.installFakeDocument()),
);

import { resetFoldersForTests } from '$lib/workspace/folders.svelte';
import {
  applyMediaRules,
  currentMediaItem,
  elementVolume,
  handleMediaEnded,
  handleMediaError,
  listenToMedia,
  mediaSourceUrl,
} from '$lib/playback/media-controller';
import { convertedUrl, mediaUrl } from '$lib/host-bridge/media-urls';
import { FakeMediaElement } from '$lib/testing/playback-fakes';
import {
  convertedPaths,
  playback,
  resetPlaybackForTests,
  startPlayback,
} from '$lib/playback/playback.svelte';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import {
  closeItem,
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({
  mediaBase: () => 'http://127.0.0.1:9/t/',
  invoke: vi.fn(),
}));

let video: FakeMediaElement;
const element = () => video as unknown as HTMLVideoElement;

function open(paths: string[], codecs: Record<string, string> = {}): MediaItem[] {
  workspace.items = paths.map((path) => {
    const item = createMediaItem(path);
    item.codec = codecs[path] ?? null;
    item.loaded = true;
    return item;
  });
  workspace.active = 0;
  return workspace.items;
}

/** Lets a refused `play()` settle. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  resetPlaybackForTests();
  resetWorkspaceForTests();
  resetSettingsForTests();
  resetFoldersForTests();
  video = new FakeMediaElement('video');
});

describe('the source rule', () => {
  it('waits for the file information, then plays the file, then its converted copy', () => {
    const [item] = open(['/m/a.mp4']);
    item.loaded = false;
    startPlayback(item);
    applyMediaRules(element());
    expect(video.hasAttribute('src')).toBe(false);
    expect(video.calls).toEqual([]);

    item.loaded = true;
    applyMediaRules(element());
    expect(video.getAttribute('src')).toBe(mediaUrl(item));
    expect(video.calls).toEqual([`src=${mediaUrl(item)}`]);
    video.loadMetadata();
    applyMediaRules(element());
    expect(video.calls).toEqual([`src=${mediaUrl(item)}`, 'play']);

    playback.time = 7;
    playback.duration = 20;
    convertedPaths.set(item.id, '/cache/a-1.mp4');
    applyMediaRules(element());
    expect(video.getAttribute('src')).toBe(convertedUrl('/cache/a-1.mp4'));
    expect(mediaSourceUrl(item)).toBe(convertedUrl('/cache/a-1.mp4'));
    expect(playback).toMatchObject({ time: 0, duration: 0 });
  });

  it("starts the engine's video guard before the element gets a source", () => {
    const [item] = open(['/m/a.mp4']);
    const prepare = vi.fn(() => video.calls.push('guard'));
    vi.stubGlobal('__hmrPreparePlayback', prepare);
    startPlayback(item);
    applyMediaRules(element());
    applyMediaRules(element());
    vi.unstubAllGlobals();
    expect(video.calls).toEqual(['guard', `src=${mediaUrl(item)}`]);
  });

  it('never reloads the same source: pausing and resuming only pause and play', () => {
    const [item] = open(['/m/a.mp3']);
    startPlayback(item);
    applyMediaRules(element());
    video.loadMetadata();
    applyMediaRules(element());
    playback.time = 5;
    playback.paused = true;
    applyMediaRules(element());
    playback.paused = false;
    applyMediaRules(element());
    applyMediaRules(element());
    expect(video.calls).toEqual([`src=${mediaUrl(item)}`, 'play', 'pause', 'play']);
    expect(playback.time).toBe(5);
  });

  it('stops and empties the element when the playing item is closed', () => {
    const [first] = open(['/m/a.mp3', '/m/b.mp3']);
    startPlayback(first);
    applyMediaRules(element());
    playback.time = 42;
    closeItem(0);
    applyMediaRules(element());
    expect(playback).toMatchObject({ id: 0, paused: true, time: 0, duration: 0 });
    expect(currentMediaItem()).toBeUndefined();
    expect(video.hasAttribute('src')).toBe(false);
    expect(video.calls.at(-1)).toBe('load');
    expect(video.paused).toBe(true);
  });
});

describe('the play-state and sound rules', () => {
  it('starts a new source once its metadata is known, and only if it is still wanted', () => {
    const [first, second] = open(['/m/a.mp4', '/m/b.mp4']);
    const stop = listenToMedia(element(), () => true);
    startPlayback(first);
    applyMediaRules(element());
    applyMediaRules(element());
    expect(video.calls).toEqual([`src=${mediaUrl(first)}`]);
    video.loadMetadata();
    expect(video.calls).toEqual([`src=${mediaUrl(first)}`, 'play']);

    // A source paused before its metadata arrives stays paused.
    startPlayback(second);
    applyMediaRules(element());
    playback.paused = true;
    video.paused = true;
    video.loadMetadata();
    expect(video.calls.slice(2)).toEqual([`src=${mediaUrl(second)}`]);
    stop();
  });

  it('takes a refusal without a gesture as a pause, any other refusal as nothing', async () => {
    const [item] = open(['/m/a.mp3']);
    startPlayback(item);
    applyMediaRules(element());
    video.loadMetadata();
    video.playRefusal = 'AbortError';
    applyMediaRules(element());
    await settle();
    expect(playback.paused).toBe(false);
    video.playRefusal = 'NotAllowedError';
    applyMediaRules(element());
    await settle();
    expect(playback.paused).toBe(true);
    expect(playback.id).toBe(item.id);
  });

  it.each([
    { volume: 0.4, expected: 0.4 },
    { volume: 3, expected: 1 },
    { volume: -1, expected: 0 },
    { volume: Number.NaN, expected: 0 },
    { volume: '0.5', expected: 0.5 },
    { volume: 'loud', expected: 0 },
    { volume: null, expected: 0 },
  ])('volume $volume reaches the element as $expected', ({ volume, expected }) => {
    expect(elementVolume(volume)).toBe(expected);
    (appSettings as unknown as Record<string, unknown>).volume = volume;
    appSettings.muted = false;
    applyMediaRules(element());
    expect(video.volume).toBe(expected);
    expect(video.muted).toBe(false);
  });
});

describe('the end of a medium', () => {
  interface EndCase {
    name: string;
    autoNext: boolean;
    slideshow: boolean;
    inViewer: boolean;
    endedIndex: number;
    /** Index of the current medium afterwards, and of the active item. */
    current: number;
    active: number;
    paused: boolean;
  }
  // Items: audio, image, audio, audio; the ended item is also the active one.
  const cases: EndCase[] = [
    { name: 'only pauses without the settings', autoNext: false, slideshow: false,
      inViewer: false, endedIndex: 0, current: 0, active: 0, paused: true },
    { name: 'tiles: goes on to the next playable', autoNext: true, slideshow: false,
      inViewer: false, endedIndex: 0, current: 2, active: 2, paused: false },
    { name: 'tiles: stops at the last without the slideshow', autoNext: true, slideshow: false,
      inViewer: false, endedIndex: 3, current: 3, active: 3, paused: true },
    { name: 'tiles: the slideshow wraps and selects', autoNext: true, slideshow: true,
      inViewer: false, endedIndex: 3, current: 0, active: 0, paused: false },
    { name: 'single view: steps the view', autoNext: true, slideshow: false,
      inViewer: true, endedIndex: 2, current: 2, active: 3, paused: true },
    { name: 'single view: stays on the last', autoNext: true, slideshow: false,
      inViewer: true, endedIndex: 3, current: 3, active: 3, paused: true },
    { name: 'single view: the slideshow steps to the first', autoNext: false, slideshow: true,
      inViewer: true, endedIndex: 3, current: 3, active: 0, paused: true },
  ];
  it.each(cases)('$name', (c) => {
    const items = open(['/m/a.mp3', '/m/b.png', '/m/c.mp3', '/m/d.mp3']);
    appSettings.autoNext = c.autoNext;
    appSettings.slideshow = c.slideshow;
    workspace.active = c.endedIndex;
    startPlayback(items[c.endedIndex]);
    handleMediaEnded(c.inViewer);
    expect(playback.id).toBe(items[c.current].id);
    expect(playback.paused).toBe(c.paused);
    expect(workspace.active).toBe(c.active);
  });

  it('single view: a medium started from the bar plays on without moving the view', () => {
    const items = open(['/m/a.mp3', '/m/b.png', '/m/c.mp3']);
    appSettings.autoNext = true;
    workspace.active = 1;
    startPlayback(items[0]);
    handleMediaEnded(true);
    expect(playback).toMatchObject({ id: items[2].id, paused: false });
    expect(workspace.active).toBe(1);
  });
});

describe('failures and listeners', () => {
  it('marks a failure only with a source, and says so only outside the single view', () => {
    const [item] = open(['/m/a.mp4']);
    startPlayback(item);
    handleMediaError(element(), false);
    expect(playback.failed).toBe(0); // the emptying load of an element without a source
    applyMediaRules(element());
    handleMediaError(element(), true);
    expect(playback).toMatchObject({ failed: item.id, paused: true });
    expect(workspace.message).toBe('');
    handleMediaError(element(), false);
    expect(workspace.message).toBe('File cannot be played.');
  });

  it('reports time, length and picture size, and removes all five listeners', () => {
    const [item] = open(['/m/a.mp4']);
    startPlayback(item);
    const stop = listenToMedia(element(), () => false);
    expect(video.listenerCount()).toBe(5);
    video.currentTime = 3.5;
    video.dispatch('timeupdate');
    video.duration = Number.POSITIVE_INFINITY;
    video.dispatch('durationchange');
    expect(playback).toMatchObject({ time: 3.5, duration: 0 });
    video.duration = 12;
    video.videoWidth = 640;
    video.videoHeight = 360;
    video.dispatch('durationchange');
    video.dispatch('loadedmetadata');
    expect(playback.duration).toBe(12);
    expect(item).toMatchObject({ width: 640, height: 360, duration: 12 });
    video.dispatch('ended');
    expect(playback.paused).toBe(true);
    stop();
    expect(video.listenerCount()).toBe(0);
  });
});
