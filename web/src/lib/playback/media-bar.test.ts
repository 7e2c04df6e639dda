import { beforeEach, describe, expect, it, vi } from 'vitest';

// The shared media element is made when playback's module loads, so the fake comes first.
await vi.hoisted(() =>
  import('$lib/testing/playback-fakes').then((fakes) => fakes.installFakeDocument()),
);

import { barTarget, shownLength, stepMedia } from '$lib/playback/media-bar';
import { playback, resetPlaybackForTests, startPlayback } from '$lib/playback/playback.svelte';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
} from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({ invoke: vi.fn(), mediaBase: () => '' }));

function open(paths: string[], active: number, codecs: Record<string, string> = {}) {
  workspace.items = paths.map((path) => {
    const item = createMediaItem(path);
    item.codec = codecs[path] ?? null;
    item.loaded = true;
    return item;
  });
  workspace.active = active;
  return workspace.items;
}

beforeEach(() => {
  resetPlaybackForTests();
  resetWorkspaceForTests();
});

describe('the bar target', () => {
  it('is the current medium, else the active medium, else the next playable one', () => {
    const [image, a, b] = open(['/m/x.png', '/m/a.mp3', '/m/b.mp4'], 0);
    expect(barTarget()).toBe(a);
    workspace.active = 2;
    expect(barTarget()).toBe(b);
    startPlayback(a);
    expect(barTarget()).toBe(a);
    expect(barTarget()).not.toBe(image);
  });

  it('is missing with only an image and a video that needs a conversion', () => {
    const [, prores] = open(['/m/x.png', '/m/p.mov'], 0, { '/m/p.mov': 'ProRes' });
    expect(barTarget()).toBeUndefined();
    expect(shownLength()).toBe(0);
    workspace.active = 1;
    expect(barTarget()).toBe(prores); // its play button explains the conversion
  });

  it('shows the store length while playing, else the target length', () => {
    const [a] = open(['/m/a.mp3', '/m/b.mp3'], 1);
    workspace.items[1].duration = 30;
    a.duration = 90;
    expect(shownLength()).toBe(30);
    startPlayback(a);
    expect(shownLength()).toBe(90);
    playback.duration = 91.5;
    expect(shownLength()).toBe(91.5);
  });
});

describe('stepMedia', () => {
  it('starts the neighbouring medium and makes it active, wrapping around', () => {
    const [a, , c] = open(['/m/a.mp3', '/m/x.png', '/m/c.mp3'], 1);
    startPlayback(a);
    stepMedia(1);
    expect(playback.id).toBe(c.id);
    expect(workspace.active).toBe(2);
    stepMedia(1);
    expect(playback.id).toBe(a.id);
    expect(workspace.active).toBe(0);
    stepMedia(-1);
    expect(playback.id).toBe(c.id);
  });

  it('does nothing with a single medium', () => {
    const [a] = open(['/m/a.mp3', '/m/x.png'], 1);
    stepMedia(1);
    expect(playback.id).toBe(0);
    startPlayback(a);
    stepMedia(-1);
    expect(playback.id).toBe(a.id);
    expect(workspace.active).toBe(1);
  });
});
