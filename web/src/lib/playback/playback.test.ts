import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The shared media element is made when playback's module loads, so the fake comes first.
await vi.hoisted(() =>
  import('$lib/testing/playback-fakes').then((fakes) => fakes.installFakeDocument()),
);

import { FakeMediaElement, createdElements, fakeContainer } from '$lib/testing/playback-fakes';
import {
  autoplayHeld,
  autoplayHoldMs,
  canPlayCodec,
  convertedPaths,
  holdAutoplay,
  isMedia,
  isPlayable,
  mediaMount,
  nextPlayable,
  playback,
  probeText,
  resetPlaybackForTests,
  seekPlayback,
  setMediaPark,
  sharedVideo,
  startPlayback,
  stopPlayback,
  togglePlayback,
} from '$lib/playback/playback.svelte';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
} from '$lib/workspace/workspace.svelte';

const video = sharedVideo as unknown as FakeMediaElement;

function open(paths: string[], codecs: Record<string, string | null> = {}) {
  workspace.items = paths.map((path) => {
    const item = createMediaItem(path);
    item.codec = codecs[path] ?? (item.kind === 'video' ? 'H.264' : null);
    item.loaded = true;
    return item;
  });
  workspace.active = paths.length > 0 ? 0 : -1;
  return workspace.items;
}

/** The probe made since the last reset. */
function probeElement(): FakeMediaElement {
  return createdElements.filter((e) => e !== video && e.tagName === 'video').at(-1) as never;
}

beforeEach(() => {
  resetPlaybackForTests();
  resetWorkspaceForTests();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the shared element', () => {
  it('is one video element that loads only metadata ahead', () => {
    expect(video.tagName).toBe('video');
    expect(video.preload).toBe('metadata');
    expect(video.hasAttribute('controls')).toBe(false);
    expect(video.hasAttribute('loop')).toBe(false);
  });

  it('moves between the viewer frame, the bar box and the park place', () => {
    const park = fakeContainer('park');
    const frame = fakeContainer('frame');
    const box = fakeContainer('box');
    setMediaPark(park);
    expect(video.parentNode).toBe(park);

    const boxMount = mediaMount(box);
    const frameMount = mediaMount(frame, 1);
    expect(video.parentNode).toBe(frame);
    expect(playback.bigView).toBe(true);

    frameMount.destroy();
    expect(video.parentNode).toBe(box);
    expect(playback.bigView).toBe(false);

    boxMount.destroy();
    expect(video.parentNode).toBe(park);
    expect(playback.bigView).toBe(false);
    // Moved every time, never replaced.
    expect(sharedVideo).toBe(video);
  });

  it('gives a priority tie to the mount registered last, also when registered first', () => {
    const first = fakeContainer();
    const second = fakeContainer();
    const high = fakeContainer();
    const highMount = mediaMount(high, 1);
    mediaMount(first);
    const secondMount = mediaMount(second);
    expect(video.parentNode).toBe(high);
    highMount.destroy();
    expect(video.parentNode).toBe(second);
    secondMount.destroy();
    expect(video.parentNode).toBe(first);
  });

  it('stays where it is without a mount or a park place', () => {
    const box = fakeContainer();
    const mount = mediaMount(box);
    mount.destroy();
    expect(video.parentNode).toBe(box);
    mount.destroy(); // a second destroy changes nothing
    expect(video.parentNode).toBe(box);
  });
});

describe('canPlayCodec', () => {
  const cases: { codec: string | null | undefined; answer?: string; playable: boolean }[] = [
    { codec: undefined, playable: true },
    { codec: null, playable: true },
    { codec: '', playable: true },
    { codec: 'H.264', playable: true },
    { codec: 'VP8', playable: false },
    { codec: 'ProRes', playable: false },
    { codec: 'Unkomprimiert', playable: false },
    { codec: 'xyz1', playable: false },
    { codec: 'hevc', playable: false },
    { codec: 'HEVC', answer: '', playable: false },
    { codec: 'HEVC', answer: 'maybe', playable: true },
    { codec: 'AV1', answer: 'probably', playable: true },
    { codec: 'VP9', answer: 'maybe', playable: true },
  ];
  it.each(cases)('$codec with the answer "$answer" -> $playable', ({ codec, answer, playable }) => {
    if (answer !== undefined) {
      canPlayCodec(codec); // makes the probe
      probeElement().playableTypes.set(probeText(codec!), answer);
    }
    expect(canPlayCodec(codec)).toBe(playable);
  });

  it('asks one detached probe again on every call, with the exact type text', () => {
    const before = createdElements.length;
    canPlayCodec('H.264');
    canPlayCodec('ProRes');
    expect(createdElements.length).toBe(before); // nothing asked, nothing made
    resetPlaybackForTests();
    canPlayCodec('HEVC');
    const probe = createdElements.at(-1) as FakeMediaElement;
    probe.playableTypes.set('video/mp4; codecs="hvc1.1.6.L93.B0"', 'probably');
    expect(canPlayCodec('HEVC')).toBe(true);
    probe.playableTypes.clear();
    expect(canPlayCodec('HEVC')).toBe(false);
    canPlayCodec('AV1');
    canPlayCodec('VP9');
    expect(createdElements.at(-1)).toBe(probe);
    expect(probe.parentNode).toBeNull();
    expect(probe.typesAsked).toEqual([
      'video/mp4; codecs="hvc1.1.6.L93.B0"',
      'video/mp4; codecs="hvc1.1.6.L93.B0"',
      'video/mp4; codecs="hvc1.1.6.L93.B0"',
      'video/mp4; codecs="av01.0.05M.08"',
      'video/mp4; codecs="vp09.00.10.08"',
    ]);
  });
});

describe('isMedia and isPlayable', () => {
  it('counts audio, direct and converted video, never an image', () => {
    const [image, audio, plain, prores, unknown] = open(
      ['/m/a.png', '/m/b.mp3', '/m/c.mp4', '/m/d.mov', '/m/e.mp4'],
      { '/m/d.mov': 'ProRes', '/m/e.mp4': null },
    );
    expect([undefined, null, image, audio].map(isMedia)).toEqual([false, false, false, true]);
    expect([image, audio, plain, prores, unknown].map(isPlayable)).toEqual([
      false,
      true,
      true,
      false,
      true,
    ]);
    convertedPaths.set(prores.id, '/cache/d.mp4');
    expect(isPlayable(prores)).toBe(true);
  });
});

describe('start, toggle, seek and stop', () => {
  it('toggles the current medium even after it failed', () => {
    const [audio] = open(['/m/a.mp3']);
    startPlayback(audio);
    playback.failed = audio.id;
    playback.paused = true;
    togglePlayback(audio);
    expect(playback).toMatchObject({ id: audio.id, paused: false, failed: audio.id });
    togglePlayback(audio);
    expect(playback.paused).toBe(true);
  });

  it('explains instead of starting a video that needs a conversion', () => {
    const [audio, prores] = open(['/m/a.mp3', '/m/b.mov'], { '/m/b.mov': 'ProRes' });
    startPlayback(audio);
    playback.paused = true;
    togglePlayback(prores);
    expect(playback).toMatchObject({ id: audio.id, paused: true });
    expect(workspace.message).toBe(
      'This video needs to be converted first: double-click opens it in the single view.',
    );
    convertedPaths.set(prores.id, '/cache/b.mp4');
    togglePlayback(prores);
    expect(playback).toMatchObject({ id: prores.id, paused: false });
  });

  it('clears the failure only when the failed item starts again', () => {
    const [first, second] = open(['/m/a.mp3', '/m/b.mp3']);
    playback.failed = first.id;
    startPlayback(second);
    expect(playback.failed).toBe(first.id);
    startPlayback(first);
    expect(playback.failed).toBe(0);
  });

  it('seeks only with a current medium, and stop leaves none', () => {
    const [audio] = open(['/m/a.mp3']);
    video.currentTime = 0;
    seekPlayback(12);
    expect(video.currentTime).toBe(0);
    startPlayback(audio);
    seekPlayback(12.5);
    expect(video.currentTime).toBe(12.5);
    stopPlayback();
    expect(playback).toMatchObject({ id: 0, paused: true });
  });
});

describe('nextPlayable', () => {
  it('walks the open items in both directions, with and without wrap', () => {
    const [a, , c, d] = open(['/m/a.mp3', '/m/b.png', '/m/c.mp4', '/m/d.mp3', '/m/e.mov'], {
      '/m/e.mov': 'ProRes',
    });
    expect(nextPlayable(a.id)).toBe(c);
    expect(nextPlayable(d.id)).toBe(a);
    expect(nextPlayable(d.id, 1, false)).toBeUndefined();
    expect(nextPlayable(a.id, -1)).toBe(d);
    expect(nextPlayable(a.id, -1, false)).toBeUndefined();
    expect(nextPlayable(c.id, -1, false)).toBe(a);
  });

  it('never gives the item itself, so a single playable medium has no successor', () => {
    const [, audio] = open(['/m/a.png', '/m/b.mp3', '/m/c.mov'], { '/m/c.mov': 'VP8' });
    expect(nextPlayable(audio.id)).toBeUndefined();
    expect(nextPlayable(audio.id, -1)).toBeUndefined();
    open([]);
    expect(nextPlayable(0)).toBeUndefined();
  });
});

describe('the autoplay hold', () => {
  it('holds for 500 ms, and only while a medium plays', () => {
    vi.useFakeTimers({ toFake: ['performance'] });
    const [audio] = open(['/m/a.mp3']);
    holdAutoplay();
    expect(autoplayHeld()).toBe(false); // nothing current
    startPlayback(audio);
    expect(autoplayHeld()).toBe(true);
    playback.paused = true;
    expect(autoplayHeld()).toBe(false);
    playback.paused = false;
    vi.advanceTimersByTime(autoplayHoldMs - 1);
    expect(autoplayHeld()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(autoplayHeld()).toBe(false);
  });
});
