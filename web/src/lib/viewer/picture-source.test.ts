import { describe, expect, it } from 'vitest';
import {
  canReduce,
  needsFull,
  reducedBox,
  wantsFull,
} from '$lib/viewer/picture-source';

const photo = { width: 6000, height: 4000 };

describe('reducedBox', () => {
  it.each([
    [{ width: 800, height: 600 }, 1, 832],
    [{ width: 480, height: 320 }, 2, 960],
    [{ width: 0, height: 0 }, 1, 64],
    // Past the largest thumbnail: the screen's own size.
    [{ width: 1920, height: 1080 }, 1, 1920],
    [{ width: 1200, height: 800 }, 1, 1216],
    [{ width: 1080, height: 1920 }, 1.5, 2880],
    [{ width: 1366, height: 768 }, 1.25, 1728],
    // Never past the server's largest reduced picture.
    [{ width: 3840, height: 2160 }, 2, 7680],
    [{ width: 5120, height: 2880 }, 2, 8192],
  ])('of a %o screen at ratio %d is %d', (screen, ratio, box) => {
    expect(reducedBox(screen, ratio)).toBe(box);
  });
});

describe('canReduce', () => {
  it.each([
    ['jpg', photo, 1920, true],
    ['jpeg', { width: 4000, height: 6000 }, 1920, true],
    // Animated or possibly animated formats keep their file.
    ['gif', photo, 1920, false],
    ['png', photo, 1920, false],
    ['webp', photo, 1920, false],
    // No gain when the file is no larger than the box, or its size is unknown.
    ['jpg', { width: 1920, height: 1280 }, 1920, false],
    ['jpg', { width: 0, height: 0 }, 1920, false],
  ])('%s of %o into %d: %s', (ext, natural, box, expected) => {
    expect(canReduce(ext, natural, box)).toBe(expected);
  });
});

describe('needsFull and wantsFull', () => {
  it.each([
    // scale, ratio: fitted into a 1200 x 800 window, then up to 100 %
    [0.198, 1, false, false],
    [0.25, 1, false, true],
    [0.32, 1, false, true],
    [0.321, 1, true, true],
    [1, 1, true, true],
    // The box counts device pixels.
    [0.2, 2, false, false],
    [0.25, 2, false, true],
    [0.5, 2, true, true],
  ])('at scale %d, ratio %d: needs %s, wants %s', (scale, ratio, needs, wants) => {
    expect(needsFull(photo, scale, ratio, 1920 * ratio)).toBe(needs);
    expect(wantsFull(photo, scale, ratio, 1920 * ratio)).toBe(wants);
  });
});
