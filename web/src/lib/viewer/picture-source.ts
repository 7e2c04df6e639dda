// Which file the image viewer shows. A photo is often far larger than the screen: while the
// screen shows it no larger than a reduced version holds, the viewer shows that version (the
// media server's reduced whole picture, "s="), which loads, decodes and paints in a fraction of
// the time and memory. There are up to two: one the size of the window, with room for one wheel
// step past the fit, and one the size of the screen. As the picture grows towards the size of
// the version shown, the next one is loaded in the background and replaces it, the file itself
// last. At 100 % and closer only the file will do: until it has loaded, the view keeps drawing
// what it drew last, with a busy hint, instead of a reduced version blown up past its pixels.
//
// The photo the program starts on is the host's to size: it makes that photo's first version
// while the engine starts and hands the page the path and box (`__HMR_FIRST_PICTURE`). The
// page's first request of that file asks for exactly that box, whatever its own rules below
// would give, so that it gets the picture made ahead.

import { engineRestart } from '$lib/host-bridge/host';
import { wheelStep, type Size } from '$lib/viewer/viewer-geometry';

/**
 * Extensions whose pictures a reduced version stands for: never a GIF, whose frames it would
 * drop. An animated PNG is sent whole when asked for a reduced version, so it plays on.
 */
const reducibleExtensions = new Set(['jpg', 'jpeg', 'jpe', 'jfif', 'png']);

/** The largest reduced picture the media server makes (its "s" is clamped to 16..8192). */
export const largestReduced = 8192;

/** Sizes round up to this, so that nearby sizes share the server's and engine's caches. */
export const reducedStep = 64;

/**
 * Zooming past this share of the largest reduced size starts loading the full picture; a fitted
 * picture never does (see `wantedVersion`).
 */
export const fullPrefetchShare = 0.75;

/** The screen's size in CSS pixels; 0 x 0 where there is no screen (server rendering). */
export function screenSize(): Size {
  if (typeof screen === 'undefined') return { width: 0, height: 0 };
  return { width: screen.width, height: screen.height };
}

/** The picture the host made ahead: the photo's path, as the start-up paths name it, and box. */
export interface FirstPicture {
  path: string;
  box: number;
}

interface StartGlobals {
  /** The size the host first shows the window at, given before it shows; null: the screen's. */
  __HMR_FIRST_WINDOW_SIZE?: Size | null;
  /** The picture the host made ahead for the viewer's first request; null: none. */
  __HMR_FIRST_PICTURE?: FirstPicture | null;
}

/**
 * The window's inner size in CSS pixels. Until the window first shows the page has none, and
 * the size the host is about to show it at stands in (0 x 0 for maximised or full screen, which
 * take the screen). 0 x 0 where there is no window.
 */
export function windowSize(): Size {
  if (typeof window === 'undefined') return { width: 0, height: 0 };
  if (window.innerWidth > 0 && window.innerHeight > 0) {
    return { width: window.innerWidth, height: window.innerHeight };
  }
  const first = (window as unknown as StartGlobals).__HMR_FIRST_WINDOW_SIZE;
  return first && first.width > 0 && first.height > 0 ? first : { width: 0, height: 0 };
}

/**
 * The long side, in device pixels, of a reduced version for an area of `size`: rounded up to
 * the step, but no more than the server makes, so that the version asked for is never smaller
 * than assumed.
 */
export function reducedBox(size: Size, ratio: number): number {
  const longSide = Math.max(size.width, size.height) * ratio;
  const stepped = Math.max(reducedStep, Math.ceil(longSide / reducedStep) * reducedStep);
  return Math.min(largestReduced, stepped);
}

/**
 * The boxes of the reduced versions, smallest first: the window's, with room for one wheel
 * step, and the screen's. A window that takes the screen, or of no known size, has only the
 * screen's.
 */
export function reducedBoxes(windowArea: Size, screenArea: Size, ratio: number): number[] {
  const screenBox = reducedBox(screenArea, ratio);
  if (windowArea.width <= 0 || windowArea.height <= 0) return [screenBox];
  const roomy = { width: windowArea.width * wheelStep, height: windowArea.height * wheelStep };
  const windowBox = Math.min(screenBox, reducedBox(roomy, ratio));
  return windowBox < screenBox ? [windowBox, screenBox] : [screenBox];
}

/** Whether a picture of this size is larger than the box; no gain when its size is unknown. */
function largerThan(natural: Size, box: number): boolean {
  return natural.width > 0 && natural.height > 0 && Math.max(natural.width, natural.height) > box;
}

/** Whether a reduced version can stand for the picture: a still photo larger than the box. */
export function canReduce(ext: string, natural: Size, box: number): boolean {
  return reducibleExtensions.has(ext) && largerThan(natural, box);
}

/**
 * The boxes of the reduced versions that can stand for this picture, smallest first. With the
 * box of the version the host made ahead of this file (`handed`), that one comes first and the
 * page's own larger ones after it: the host has judged the file a photo to reduce.
 */
export function reducedVersions(
  ext: string,
  natural: Size,
  boxes: number[],
  handed: number | null = null,
): number[] {
  if (handed === null) return boxes.filter((box) => canReduce(ext, natural, box));
  return [handed, ...boxes.filter((box) => box > handed)].filter((box) => largerThan(natural, box));
}

let firstPictureTaken = false;

/**
 * The box of the picture the host made ahead, when the first picture the viewer shows is that
 * file (at `path`): the first call decides, every later call has none, as the host hands the
 * picture to one request alone. None after the engine was brought back: that load of the page
 * is not its first.
 */
export function takeFirstPicture(path: string): number | null {
  if (firstPictureTaken || typeof window === 'undefined') return null;
  firstPictureTaken = true;
  if (engineRestart() !== null) return null;
  const first = (window as unknown as StartGlobals).__HMR_FIRST_PICTURE;
  if (!first || first.path !== path || !Number.isInteger(first.box) || first.box <= 0) return null;
  return first.box;
}

/** Forgets that the first picture was taken, for tests. */
export function resetFirstPictureForTests(): void {
  firstPictureTaken = false;
}

/** The long side of the picture on the screen, in device pixels, at `scale`. */
export function shownLongSide(natural: Size, scale: number, ratio: number): number {
  return Math.max(natural.width, natural.height) * scale * ratio;
}

/**
 * The version the view wants at `scale`: the index of the first of `versions` that holds the
 * picture with room to grow (a wheel step for the smaller one, so that the next one has a step's
 * time to arrive; a quarter for the largest, since the full file takes longest), or
 * `versions.length` for the file itself. A `fitted` view never wants the file: the largest
 * version holds the screen, and a photo fitted full screen would otherwise fetch and decode the
 * whole file (some 90 MiB for 24 MP) for a 100 % that is seldom asked for; the first zoom past
 * the fit starts it.
 */
export function wantedVersion(
  natural: Size,
  scale: number,
  ratio: number,
  versions: number[],
  fitted = false,
): number {
  const shown = shownLongSide(natural, scale, ratio);
  const last = versions.length - 1;
  const index = versions.findIndex(
    (box, at) => shown <= box * (at === last ? fullPrefetchShare : 1 / wheelStep),
  );
  if (index === -1) return fitted && last >= 0 ? last : versions.length;
  return index;
}

/**
 * Whether a view at `scale` may be drawn with the version the picture element holds (`loaded`,
 * an index into the `count` reduced versions, `count` for the file, -1 for none yet): below
 * 100 % any version will do, at 100 % and closer only the file, since a reduced version there
 * would be drawn larger than its own pixels. A picture without reduced versions always may.
 */
export function sharpEnough(scale: number, loaded: number, count: number): boolean {
  return count === 0 || scale < 1 || loaded >= count;
}
