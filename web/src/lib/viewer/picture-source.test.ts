import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  canReduce,
  reducedBox,
  reducedBoxes,
  reducedVersions,
  resetFirstPictureForTests,
  sharpEnough,
  takeFirstPicture,
  wantedVersion,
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
    // A large PNG decodes slowly in the engine too; a GIF's frames would be lost.
    ['png', photo, 1920, true],
    ['gif', photo, 1920, false],
    ['webp', photo, 1920, false],
    // No gain when the file is no larger than the box, or its size is unknown.
    ['jpg', { width: 1920, height: 1280 }, 1920, false],
    ['jpg', { width: 0, height: 0 }, 1920, false],
  ])('%s of %o into %d: %s', (ext, natural, box, expected) => {
    expect(canReduce(ext, natural, box)).toBe(expected);
  });
});

describe('reducedBoxes', () => {
  it.each([
    // The window's long side with room for a wheel step (x 1.15), then the screen's.
    [{ width: 1200, height: 800 }, { width: 1920, height: 1080 }, 1, [1408, 1920]],
    [{ width: 1200, height: 800 }, { width: 1920, height: 1080 }, 2, [2816, 3840]],
    [{ width: 600, height: 900 }, { width: 1920, height: 1080 }, 1, [1088, 1920]],
    // A window near the screen's size, or of none known, has the screen's alone.
    [{ width: 1700, height: 1000 }, { width: 1920, height: 1080 }, 1, [1920]],
    [{ width: 1920, height: 1080 }, { width: 1920, height: 1080 }, 1, [1920]],
    [{ width: 0, height: 0 }, { width: 0, height: 0 }, 1, [64]],
  ])('of a %o window on a %o screen at ratio %d: %o', (windowArea, screenArea, ratio, boxes) => {
    expect(reducedBoxes(windowArea, screenArea, ratio)).toEqual(boxes);
  });
});

describe('wantedVersion', () => {
  // The 6000 x 4000 photo in a 1200 x 800 window on a 1920 x 1080 screen: fitted at about 0.185.
  const versions = reducedVersions('jpg', photo, [1408, 1920]);

  it('leaves out the versions no smaller than the picture', () => {
    expect(versions).toEqual([1408, 1920]);
    expect(reducedVersions('jpg', { width: 1600, height: 1000 }, [1408, 1920])).toEqual([1408]);
    expect(reducedVersions('gif', photo, [1408, 1920])).toEqual([]);
  });

  it.each([
    // scale, ratio, wanted: 0 the window's, 1 the screen's, 2 the file
    [0.185, 1, 0],
    // One wheel step past the fit still fits the window's; a second would not.
    [0.185 * 1.15, 1, 1],
    [0.2, 1, 0],
    [0.21, 1, 1],
    // A quarter below the screen's size the file starts loading.
    [0.24, 1, 1],
    [0.25, 1, 2],
    [1, 1, 2],
    // The boxes count device pixels.
    [0.2, 2, 0],
    [0.21, 2, 1],
    [0.25, 2, 2],
  ])('at scale %d, ratio %d: %d', (scale, ratio, wanted) => {
    const boxes = ratio === 1 ? versions : versions.map((box) => box * ratio);
    expect(wantedVersion(photo, scale, ratio, boxes)).toBe(wanted);
  });

  it.each([
    // versions, scale, wanted fitted, wanted after a zoom to the same scale
    // Full screen there is only the screen's version: the fitted photo fills most of it.
    [[1920], 0.2475, 0, 1],
    [[1920], 0.32, 0, 1],
    [[1408, 1920], 0.25, 1, 2],
    // Below the share nothing changes; without reduced versions the file is all there is.
    [[1408, 1920], 0.185, 0, 0],
    [[], 0.2, 0, 0],
  ])('with versions %o at scale %d: %d fitted, %d zoomed', (boxes, scale, fitted, zoomed) => {
    expect(wantedVersion(photo, scale, 1, boxes, true)).toBe(fitted);
    expect(wantedVersion(photo, scale, 1, boxes, false)).toBe(zoomed);
  });

  it('starts with the box the host made ahead, then the larger ones of its own', () => {
    // The host's box comes first even where the page's own rules would not give it.
    expect(reducedVersions('jpg', photo, [1408, 1920], 1216)).toEqual([1216, 1408, 1920]);
    expect(reducedVersions('jpg', photo, [1408, 1920], 1920)).toEqual([1920]);
    expect(reducedVersions('jpg', photo, [1920], 1408)).toEqual([1408, 1920]);
    // The picture must still be larger than the box.
    expect(reducedVersions('jpg', { width: 1600, height: 1000 }, [1408, 1920], 1408)).toEqual([
      1408,
    ]);
    expect(reducedVersions('jpg', { width: 1400, height: 900 }, [1408, 1920], 1408)).toEqual([]);
    expect(reducedVersions('jpg', { width: 0, height: 0 }, [1408, 1920], 1408)).toEqual([]);
  });

  it('wants the file at once when no reduced version stands for the picture', () => {
    expect(wantedVersion(photo, 0.01, 1, [])).toBe(0);
  });
});

describe('sharpEnough', () => {
  it.each([
    // scale, loaded version (of two reduced; 2 is the file, -1 none yet), may draw
    [0.185, 0, true],
    [0.99, 1, true],
    [0.5, -1, true],
    // At 100 % and closer only the file: a reduced version would be stretched past its pixels.
    [1, 0, false],
    [1, 1, false],
    [4, -1, false],
    [1, 2, true],
    [64, 2, true],
  ])('at scale %d with version %d loaded: %s', (scale, loaded, expected) => {
    expect(sharpEnough(scale, loaded, 2)).toBe(expected);
  });

  it('always lets a picture without reduced versions be drawn', () => {
    expect(sharpEnough(8, -1, 0)).toBe(true);
    expect(sharpEnough(1, 0, 0)).toBe(true);
  });
});

describe('takeFirstPicture', () => {
  beforeEach(() => {
    vi.unstubAllGlobals();
    resetFirstPictureForTests();
  });

  const handing = (first: unknown) => vi.stubGlobal('window', { __HMR_FIRST_PICTURE: first });

  it("hands the host's box to the first picture shown when it is that file, once", () => {
    handing({ path: '/p/a.jpg', box: 1408 });
    expect(takeFirstPicture('/p/a.jpg')).toBe(1408);
    expect(takeFirstPicture('/p/a.jpg')).toBeNull();
  });

  it.each([['/p/b.jpg'], ['/p/A.jpg']])('lets a first picture at %s decide for none', (path) => {
    handing({ path: '/p/a.jpg', box: 1408 });
    expect(takeFirstPicture(path)).toBeNull();
    expect(takeFirstPicture('/p/a.jpg')).toBeNull();
  });

  it.each([
    ['nothing made ahead', null],
    ['no global', undefined],
    ['no box', { path: '/p/a.jpg' }],
    ['a box that is no size', { path: '/p/a.jpg', box: 0 }],
    ['a box that is no number', { path: '/p/a.jpg', box: '1408' }],
  ])('hands nothing with %s', (_, first) => {
    handing(first);
    expect(takeFirstPicture('/p/a.jpg')).toBeNull();
  });

  it('hands nothing to a page brought back after its engine ended', () => {
    handing({ path: '/p/a.jpg', box: 1408 });
    vi.stubGlobal('__HMR_RESTORE', { restarted: true, workspace: null, stopped: [] });
    expect(takeFirstPicture('/p/a.jpg')).toBeNull();
  });
});
