import { describe, expect, it } from 'vitest';
import {
  applyFit,
  displayedSize,
  doubleClick,
  drawnScale,
  gridLines,
  gridOpacity,
  gridShown,
  initialView,
  panTo,
  pictureOrigin,
  pictureTransform,
  rotateBy,
  wheelFactor,
  zoomBy,
  zoomTo,
  type Rotation,
  type Size,
  type ViewState,
} from '$lib/viewer/viewer-geometry';

const area: Size = { width: 800, height: 600 };

function fitted(natural: Size, rotation: Rotation = 0, upscale = false): ViewState {
  const view = { ...initialView(), rotation };
  applyFit(view, natural, area, upscale);
  return view;
}

/** The image point (in displayed image pixels) under a point of the area, centre coordinates. */
function imagePointAt(view: ViewState, natural: Size, x: number, y: number) {
  const origin = pictureOrigin(view, displayedSize(natural, view.rotation), area);
  return {
    x: (x + area.width / 2 - origin.x) / view.scale,
    y: (y + area.height / 2 - origin.y) / view.scale,
  };
}

describe('fit', () => {
  it.each([
    { natural: { width: 100, height: 50 }, rotation: 0, upscale: false, scale: 1 },
    { natural: { width: 100, height: 50 }, rotation: 0, upscale: true, scale: 8 },
    { natural: { width: 100, height: 50 }, rotation: 90, upscale: false, scale: 1 },
    { natural: { width: 100, height: 50 }, rotation: 270, upscale: true, scale: 6 },
    { natural: { width: 4000, height: 3000 }, rotation: 0, upscale: false, scale: 0.2 },
    { natural: { width: 1, height: 1 }, rotation: 0, upscale: true, scale: 600 },
    { natural: { width: 0, height: 0 }, rotation: 0, upscale: true, scale: 1 },
  ] as const)('$natural.width x $natural.height, turned $rotation, upscale $upscale', (c) => {
    const view = fitted(c.natural, c.rotation, c.upscale);
    expect(view.scale).toBeCloseTo(c.scale, 10);
    expect([view.panX, view.panY]).toEqual([0, 0]);
  });

  it('is 1 while the area has no size', () => {
    const view = initialView();
    applyFit(view, { width: 4000, height: 3000 }, { width: 0, height: 600 }, false);
    expect(view.scale).toBe(1);
  });

  it('refits on resize only in fit mode', () => {
    const natural = { width: 4000, height: 3000 };
    const view = fitted(natural);
    applyFit(view, natural, { width: 400, height: 300 }, false);
    expect(view.scale).toBeCloseTo(0.1);
    zoomBy(view, 1.25, 40, 30);
    const kept = { ...view };
    applyFit(view, natural, area, false);
    expect(view).toEqual(kept);
  });

  it('gives a fitted view its fit scale before the fit rule has written it', () => {
    // A view made on a photo whose size is known, before the fit has run: it is drawn fitted,
    // not at the 1 it starts with (which would ask for the whole file).
    const natural = { width: 6000, height: 4000 };
    const fresh = initialView();
    expect(drawnScale(fresh, natural, area, false)).toBeCloseTo(0.1333, 4);
    expect(drawnScale({ ...fresh, rotation: 90 }, natural, area, false)).toBeCloseTo(0.1, 10);
    expect(drawnScale(fitted(natural), natural, area, false)).toBe(fitted(natural).scale);
    // A zoomed view is drawn at its own scale.
    const zoomed = fitted(natural);
    zoomTo(zoomed, 0.5);
    expect(drawnScale(zoomed, natural, area, false)).toBe(0.5);
  });
});

describe('zoom', () => {
  it('clamps to 2 % and 6400 %', () => {
    const view = fitted({ width: 100, height: 50 });
    for (let i = 0; i < 60; i += 1) zoomBy(view, 0.8);
    expect(view.scale).toBe(0.02);
    expect(`${Math.round(view.scale * 100)} %`).toBe('2 %');
    for (let i = 0; i < 80; i += 1) zoomBy(view, 1.25);
    expect(view.scale).toBe(64);
    expect(`${Math.round(view.scale * 100)} %`).toBe('6400 %');
  });

  it('keeps the image point under the anchor, also on a turned and panned picture', () => {
    const natural = { width: 1234, height: 567 };
    const anchors = [
      [0, 0],
      [-310, 120],
      [255.5, -280],
    ];
    for (const rotation of [0, 90, 180, 270] as Rotation[]) {
      for (const [x, y] of anchors) {
        for (const factor of [1.15, 1 / 1.15, 2, 7.3, 0.01]) {
          const view = fitted(natural, rotation);
          view.panX = 37;
          view.panY = -12;
          const before = imagePointAt(view, natural, x, y);
          const wanted = view.scale * factor;
          zoomBy(view, factor, x, y);
          if (wanted !== view.scale) continue; // clamped: the anchor holds for the clamped step
          const after = imagePointAt(view, natural, x, y);
          expect(after.x).toBeCloseTo(before.x, 8);
          expect(after.y).toBeCloseTo(before.y, 8);
          expect(view.fitMode).toBe(false);
        }
      }
    }
  });

  it('survives a scale that is not a positive number', () => {
    const view = { ...initialView(), scale: 0 };
    zoomTo(view, 2, 10, 10);
    expect(view).toMatchObject({ scale: 2, panX: 0, panY: 0 });
  });

  it.each([
    [-3, 1.15],
    [-0.01, 1.15],
    [120, 1 / 1.15],
    [0, 1 / 1.15],
  ])('a wheel delta of %s zooms by %s', (deltaY, factor) => {
    expect(wheelFactor(deltaY)).toBeCloseTo(factor, 12);
  });
});

describe('double click', () => {
  it('zooms a large picture to 1 at the pointer, then fits again', () => {
    const natural = { width: 4000, height: 3000 };
    const view = fitted(natural);
    const before = imagePointAt(view, natural, 100, -50);
    doubleClick(view, 100, -50);
    expect(view.scale).toBe(1);
    expect(imagePointAt(view, natural, 100, -50).x).toBeCloseTo(before.x);
    doubleClick(view, 100, -50);
    expect(view.fitMode).toBe(true);
    applyFit(view, natural, area, false);
    expect(view).toMatchObject({ scale: 0.2, panX: 0, panY: 0 });
  });

  it('doubles a picture fitted at 1, then fits again', () => {
    const natural = { width: 100, height: 50 };
    const view = fitted(natural);
    doubleClick(view, 20, 10);
    expect(view).toMatchObject({ scale: 2, panX: -20, panY: -10, fitMode: false });
    doubleClick(view, 20, 10);
    applyFit(view, natural, area, false);
    expect(view).toMatchObject({ scale: 1, panX: 0, panY: 0, fitMode: true });
  });
});

describe('rotation and pan', () => {
  it('turns in quarter turns either way and refits', () => {
    const view = fitted({ width: 100, height: 50 });
    zoomBy(view, 3);
    rotateBy(view, -90);
    expect(view).toMatchObject({ rotation: 270, fitMode: true });
    rotateBy(view, 90);
    expect(view.rotation).toBe(0);
    rotateBy(view, -90);
    rotateBy(view, -90);
    expect(view.rotation).toBe(180);
    expect(pictureTransform({ ...view, panX: 3, panY: -4.5, rotation: 90 })).toBe(
      'translate(-50%, -50%) translate(3px, -4.5px) rotate(90deg)',
    );
  });

  it('ignores a 2-pixel move in fit mode and pans by it outside fit mode', () => {
    const view = fitted({ width: 4000, height: 3000 });
    const start = { clientX: 100, clientY: 100, panX: 0, panY: 0 };
    panTo(view, start, 101, 101);
    expect(view).toMatchObject({ fitMode: true, panX: 0, panY: 0 });
    panTo(view, start, 102, 101);
    expect(view).toMatchObject({ fitMode: false, panX: 2, panY: 1 });

    const zoomed = fitted({ width: 4000, height: 3000 });
    zoomBy(zoomed, 2);
    panTo(zoomed, { clientX: 0, clientY: 0, panX: zoomed.panX, panY: zoomed.panY }, 2, 0);
    expect([zoomed.panX, zoomed.panY]).toEqual([2, 0]);
  });
});

describe('pixel grid', () => {
  it('shows above 400 % only, once loaded; its opacity grows to 0.14', () => {
    expect(gridShown(true, 4)).toBe(false);
    expect(gridShown(true, 4.01)).toBe(true);
    expect(gridShown(false, 8)).toBe(false);
    expect(gridOpacity(5)).toBeCloseTo(0.05);
    expect(gridOpacity(14)).toBeCloseTo(0.14);
    expect(gridOpacity(64)).toBe(0.14);
  });

  it('draws only the borders inside the area, snapped to device pixel centres', () => {
    // A 10 x 10 picture at 100 px per pixel, its top-left corner at (-250, -50).
    const lines = gridLines({
      viewer: { width: 300, height: 200 },
      origin: { x: -250, y: -50 },
      scale: 100,
      displayed: { width: 10, height: 10 },
      ratio: 1,
    });
    const vertical = lines.filter((line) => line.x0 === line.x1).map((line) => line.x0);
    const horizontal = lines.filter((line) => line.y0 === line.y1).map((line) => line.y0);
    expect(vertical).toEqual([-49.5, 50.5, 150.5, 250.5, 350.5]);
    expect(horizontal).toEqual([-49.5, 50.5, 150.5, 250.5]);
    expect(lines[0]).toEqual({ x0: -49.5, y0: -49.5, x1: -49.5, y1: 250.5 });
  });

  it('scales to device pixels and draws nothing for a picture out of sight', () => {
    const square = { width: 4, height: 4 };
    const base = { viewer: { width: 100, height: 100 }, scale: 5, displayed: square };
    const crisp = gridLines({ ...base, origin: { x: 10.3, y: 10 }, ratio: 2 });
    expect(crisp[0]).toEqual({ x0: 21.5, y0: 20.5, x1: 21.5, y1: 60.5 });
    expect(gridLines({ ...base, origin: { x: 500, y: 0 }, ratio: 1 })).toEqual([]);
  });
});
