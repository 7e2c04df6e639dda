import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  delayOfKey,
  slideshowKey,
  startSlideshowTimer,
  type SlideshowInputs,
} from '$lib/workspace/slideshow';

const running: SlideshowInputs = {
  slideshow: true,
  imageShown: true,
  position: { position: 2, count: 5 },
  settingsOpen: false,
  menuOpen: false,
  activeId: 7,
  delayMs: 5000,
};

describe('slideshowKey', () => {
  it.each([
    { name: 'slideshow off', change: { slideshow: false } },
    { name: 'audio or video shown', change: { imageShown: false } },
    { name: 'no position', change: { position: null } },
    { name: 'settings open', change: { settingsOpen: true } },
    { name: 'menu open', change: { menuOpen: true } },
  ])('no timer: $name', ({ change }) => {
    expect(slideshowKey({ ...running, ...change })).toBeNull();
  });

  it.each([
    { name: 'another item', change: { activeId: 8 } },
    { name: 'an item added', change: { position: { position: 2, count: 6 } } },
    { name: 'another place', change: { position: { position: 3, count: 5 } } },
    { name: 'another delay', change: { delayMs: 2000 } },
  ])('restarts for $name', ({ change }) => {
    expect(slideshowKey({ ...running, ...change })).not.toBe(slideshowKey(running));
  });

  it('carries the delay', () => {
    expect(delayOfKey(slideshowKey({ ...running, delayMs: 1500 })!)).toBe(1500);
  });
});

describe('startSlideshowTimer', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('steps after each full wait until stopped', () => {
    const step = vi.fn();
    const stop = startSlideshowTimer(5000, step);
    vi.advanceTimersByTime(4999);
    expect(step).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(step).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(5000);
    expect(step).toHaveBeenCalledTimes(2);
    stop();
    vi.advanceTimersByTime(20000);
    expect(step).toHaveBeenCalledTimes(2);
  });

  it('starts a full wait again after a restart', () => {
    const step = vi.fn();
    let stop = startSlideshowTimer(5000, step);
    vi.advanceTimersByTime(4000);
    stop();
    stop = startSlideshowTimer(5000, step);
    vi.advanceTimersByTime(4000);
    expect(step).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1000);
    expect(step).toHaveBeenCalledOnce();
    stop();
  });
});
