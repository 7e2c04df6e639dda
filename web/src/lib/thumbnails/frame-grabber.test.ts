import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The shared media element is made when playback's module loads, so the fake comes first.
await vi.hoisted(() =>
  import('$lib/testing/playback-fakes').then((fakes) => fakes.installFakeDocument()),
);

import {
  frameSize,
  grabMediaFrame,
  grabTimeoutMs,
  resetFrameGrabberForTests,
  seekPosition,
} from '$lib/thumbnails/frame-grabber';
import { FakeCanvas, FakeMediaElement, createdElements } from '$lib/testing/playback-fakes';

/** The media elements made since the test began, in order. */
let firstIndex = 0;
const grabElements = () =>
  createdElements.slice(firstIndex).filter((e) => e instanceof FakeMediaElement) as
    FakeMediaElement[];
const canvases = () =>
  createdElements.slice(firstIndex).filter((e) => e instanceof FakeCanvas) as FakeCanvas[];

/** Plays a video's part of a grab: metadata, then the seek. */
function answerVideo(media: FakeMediaElement, width: number, height: number, duration: number) {
  media.duration = duration;
  media.videoWidth = width;
  media.videoHeight = height;
  media.dispatch('loadedmetadata');
  media.dispatch('seeked');
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  resetFrameGrabberForTests();
  firstIndex = createdElements.length;
});
afterEach(() => vi.useRealTimers());

describe('sampling and sizes', () => {
  it.each([
    { duration: 10, at: 1 },
    { duration: 1.2, at: 0.6 },
    { duration: 0, at: 0.001 },
    { duration: Number.NaN, at: 0.001 },
    { duration: Number.POSITIVE_INFINITY, at: 1 },
  ])('a length of $duration s is sampled at $at s', ({ duration, at }) => {
    expect(seekPosition(duration)).toBe(at);
  });

  it.each([
    { w: 1920, h: 1080, size: 512, out: [512, 288] },
    { w: 1920, h: 1080, size: 128, out: [128, 72] },
    { w: 320, h: 240, size: 512, out: [320, 240] },
    { w: 1080, h: 1920, size: 256, out: [144, 256] },
    { w: 4000, h: 2, size: 128, out: [128, 1] },
  ])('$w x $h at $size gives $out', ({ w, h, size, out }) => {
    const { width, height } = frameSize(w, h, size);
    expect([width, height]).toEqual(out);
  });
});

describe('one grab', () => {
  it('draws a video small, reports its own size, and lets go of the file', async () => {
    const result = grabMediaFrame('http://m/v.mp4', 512);
    const [media] = grabElements();
    expect(media.tagName).toBe('video');
    expect(media).toMatchObject({ crossOrigin: 'anonymous', muted: true, preload: 'metadata' });
    expect(media.parentNode).toBeNull();
    expect(media.src).toBe('http://m/v.mp4');
    media.duration = 10;
    media.videoWidth = 1920;
    media.videoHeight = 1080;
    media.dispatch('loadedmetadata');
    expect(media.currentTime).toBe(1);
    media.dispatch('seeked');
    expect(await result).toEqual({
      frame: 'data:image/jpeg;w=512;h=288;q=0.8',
      width: 1920,
      height: 1080,
      duration: 10,
    });
    expect(canvases()[0].drawn).toEqual([[media, 0, 0, 512, 288]]);
    expect(media.hasAttribute('src')).toBe(false);
    expect(media.calls.at(-1)).toBe('load');
    expect(media.listenerCount()).toBe(0);
  });

  it('reads only the length of audio, and of a video file without a picture', async () => {
    const audio = grabMediaFrame('http://m/a.mp3', 0);
    const noPicture = grabMediaFrame('http://m/sound-only.mp4', 256);
    const [audioElement, videoElement] = grabElements();
    expect(audioElement.tagName).toBe('audio');
    audioElement.duration = 3.03;
    audioElement.dispatch('loadedmetadata');
    answerVideo(videoElement, 0, 0, 4);
    expect(await audio).toEqual({ frame: null, width: 0, height: 0, duration: 3.03 });
    expect(await noPicture).toEqual({ frame: null, width: 0, height: 0, duration: 4 });
    expect(canvases()).toEqual([]);
  });

  it('keeps size and length when the picture cannot be read back', async () => {
    const result = grabMediaFrame('http://m/v.mp4', 128);
    const [media] = grabElements();
    media.duration = 2;
    media.videoWidth = 320;
    media.videoHeight = 240;
    media.dispatch('loadedmetadata');
    const original = FakeCanvas.prototype.toDataURL;
    FakeCanvas.prototype.toDataURL = () => {
      throw new Error('SecurityError');
    };
    try {
      media.dispatch('seeked');
    } finally {
      FakeCanvas.prototype.toDataURL = original;
    }
    expect(await result).toEqual({ frame: null, width: 320, height: 240, duration: 2 });
  });

  it('gives null on an error or after 15 s of silence, and ignores what comes later', async () => {
    const failing = grabMediaFrame('http://m/bad.mp4', 128);
    const silent = grabMediaFrame('http://m/silent.mp4', 128);
    const [bad, quiet] = grabElements();
    bad.dispatch('error');
    expect(await failing).toBeNull();

    let outcome: unknown = 'pending';
    void silent.then((value) => (outcome = value));
    await vi.advanceTimersByTimeAsync(grabTimeoutMs - 1);
    expect(outcome).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBeNull();
    expect(quiet.hasAttribute('src')).toBe(false);
    answerVideo(quiet, 640, 480, 5); // too late
    await flush();
    expect(outcome).toBeNull();
  });
});

describe('cache and limiter', () => {
  it('shares one promise per URL and size, and never repeats a failed grab', async () => {
    const first = grabMediaFrame('http://m/v.mp4', 128);
    expect(grabMediaFrame('http://m/v.mp4', 128)).toBe(first);
    const other = grabMediaFrame('http://m/v.mp4', 512);
    expect(other).not.toBe(first);
    expect(grabElements()).toHaveLength(2);
    grabElements()[0].dispatch('error');
    expect(await first).toBeNull();
    expect(await grabMediaFrame('http://m/v.mp4', 128)).toBeNull();
    expect(grabElements()).toHaveLength(2);
  });

  it('runs two at a time and starts the rest in the order asked as places free up', async () => {
    const urls = ['1', '2', '3', '4', '5'].map((n) => `http://m/${n}.mp4`);
    const grabs = urls.map((url) => grabMediaFrame(url, 64));
    const started = () => grabElements().map((e) => e.calls[0]);
    expect(started()).toEqual(urls.slice(0, 2).map((u) => `src=${u}`));

    grabElements()[1].dispatch('error');
    await flush();
    expect(started()).toEqual(urls.slice(0, 3).map((u) => `src=${u}`));

    await vi.advanceTimersByTimeAsync(grabTimeoutMs); // the first and the third time out
    expect(started()).toEqual(urls.map((u) => `src=${u}`));
    answerVideo(grabElements()[3], 64, 64, 1);
    answerVideo(grabElements()[4], 64, 64, 1);
    const results = await Promise.all(grabs);
    expect(results.map((r) => r?.width ?? null)).toEqual([null, null, null, 64, 64]);
  });
});
