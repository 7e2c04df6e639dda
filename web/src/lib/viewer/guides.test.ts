import { beforeEach, describe, expect, it } from 'vitest';
import {
  clearGuides,
  deleteGuide,
  guideOffset,
  guidesOf,
  guideTip,
  hasGuides,
  imagePixelAt,
  outsideArea,
  resetGuidesForTests,
  rulerScale,
  rulerTicks,
} from '$lib/viewer/guides.svelte';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';

beforeEach(() => {
  resetGuidesForTests();
  resetSettingsForTests();
});

describe('guide store', () => {
  it('creates a record on first request and keeps it per id', () => {
    expect(hasGuides(7)).toBe(false);
    const record = guidesOf(7);
    expect(record).toEqual({ x: [], y: [] });
    expect(hasGuides(7)).toBe(false);
    record.y.push(-3);
    expect(guidesOf(7)).toBe(record);
    expect(hasGuides(7)).toBe(true);
    expect(hasGuides(8)).toBe(false);
  });

  it('clears both lists; a selection into an emptied list deletes nothing', () => {
    const record = guidesOf(1);
    record.x.push(10, 20);
    record.y.push(5);
    clearGuides(1);
    clearGuides(99);
    expect(record).toEqual({ x: [], y: [] });
    expect(hasGuides(1)).toBe(false);
    expect(deleteGuide(record, { axis: 'x', index: 1 })).toBe(false);
  });

  it('deletes the selected guide only while guides are shown', () => {
    const record = guidesOf(2);
    record.x.push(10, 20, 30);
    expect(deleteGuide(record, null)).toBe(false);
    appSettings.guides = false;
    expect(deleteGuide(record, { axis: 'x', index: 1 })).toBe(false);
    appSettings.guides = true;
    expect(deleteGuide(record, { axis: 'x', index: 1 })).toBe(true);
    expect(record.x).toEqual([10, 30]);
    expect(deleteGuide(record, { axis: 'y', index: 0 })).toBe(false);
  });
});

describe('guide positions', () => {
  it('pulls a guide to the middle of a 1000-pixel picture at 50 %', () => {
    // The picture starts 150 px right of the area's left edge.
    const value = imagePixelAt(400, 150, 0.5);
    expect(value).toBe(500);
    expect(guideTip('x', value)).toBe('X: 500 px');
    expect(guideOffset(value, 150, 0.5)).toBe(400);
    expect(guideTip('y', undefined)).toBe('Y:  px');
  });

  it('keeps values beyond the picture and snaps to whole pixels', () => {
    expect(imagePixelAt(10, 150, 0.5)).toBe(-280);
    expect(imagePixelAt(152.9, 150.2, 3)).toBe(1);
  });

  it.each([
    [0, 0, false],
    [800, 600, false],
    [-0.5, 10, true],
    [10, -1, true],
    [801, 10, true],
    [10, 600.5, true],
  ])('a release at (%s, %s) in an 800 x 600 area is outside: %s', (x, y, outside) => {
    expect(outsideArea(x, y, 800, 600)).toBe(outside);
  });
});

describe('rulers', () => {
  it.each([
    { scale: 1, major: 100, subdivision: 10 },
    { scale: 0.2, major: 500, subdivision: 10 },
    { scale: 3, major: 25, subdivision: 5 },
    { scale: 8, major: 10, subdivision: 10 },
    { scale: 64, major: 1, subdivision: 1 },
    { scale: 0.0001, major: 100000, subdivision: 2 },
    { scale: 0.00001, major: 100000, subdivision: 1 },
  ])('at $scale: majors every $major in $subdivision parts', ({ scale, major, subdivision }) => {
    expect(rulerScale(scale)).toEqual({ major, subdivision });
  });

  it('labels majors, marks half steps only with ten parts', () => {
    const ticks = rulerTicks(200, 0, 1);
    expect(ticks[0]).toEqual({ at: 0.5, length: 20, label: 0 });
    expect(ticks.find((tick) => tick.at === 50.5)).toEqual({ at: 50.5, length: 8 });
    expect(ticks.find((tick) => tick.at === 10.5)).toEqual({ at: 10.5, length: 4 });
    expect(ticks.filter((tick) => tick.label !== undefined).map((tick) => tick.label)).toEqual([
      0, 100, 200,
    ]);
    expect(rulerTicks(200, 0, 3).some((tick) => tick.length === 8)).toBe(false);
  });

  it('labels negative values before the picture edge and covers the whole strip', () => {
    const ticks = rulerTicks(300, 130.2, 0.2);
    const labels = ticks.filter((tick) => tick.label !== undefined);
    expect(labels.map((tick) => [tick.label, tick.at])).toEqual([
      [-500, 30.5],
      [0, 130.5],
      [500, 230.5],
    ]);
    expect(ticks[0].at).toBeLessThanOrEqual(0.5);
    expect(ticks[ticks.length - 1].at).toBeGreaterThanOrEqual(300);
  });

  it('draws every pixel as a labelled major at 6400 %', () => {
    const ticks = rulerTicks(128, 0, 64);
    expect(ticks.map((tick) => tick.label)).toEqual([0, 1, 2]);
  });

  it('draws nothing for a scale that would never end the loop', () => {
    expect(rulerTicks(800, 0, 0)).toEqual([]);
    expect(rulerTicks(800, 0, Number.NaN)).toEqual([]);
  });
});
