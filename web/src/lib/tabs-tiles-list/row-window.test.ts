import { describe, expect, it } from 'vitest';
import {
  itemWindow,
  revealScroll,
  rowCount,
  type RowLayout,
} from '$lib/tabs-tiles-list/row-window';

// A tile grid: padding 10 above the first row, rows 200 high, 8 apart, 5 tiles a row.
const tiles: RowLayout = { offset: 10, rowSize: 200, gap: 8, columns: 5 };
const stride = 208;
// A list: a 26-pixel header above rows of 40, no gap.
const list: RowLayout = { offset: 26, rowSize: 40, gap: 0, columns: 1 };

describe('itemWindow', () => {
  it.each([
    {
      what: 'the top of 10,000 tiles',
      items: 10000,
      layout: tiles,
      scroll: 0,
      size: 600,
      // rows 0..2 meet the viewport (0 to 600 lies in rows 0, 1, 2), plus 2 below
      expected: { start: 0, end: 25, before: 0, after: (2000 - 5) * stride - 8 },
    },
    {
      what: 'the middle of 10,000 tiles',
      items: 10000,
      layout: tiles,
      scroll: 10 + 1000 * stride + 100,
      size: 600,
      // rows 1000..1003 meet it; 998..1005 with the overscan
      expected: {
        start: 998 * 5,
        end: 1006 * 5,
        before: 998 * stride - 8,
        after: (2000 - 1006) * stride - 8,
      },
    },
    {
      what: 'the end, with a last row of 3 tiles',
      items: 9998,
      layout: tiles,
      scroll: 10 + 2000 * stride - 600,
      size: 600,
      expected: { start: 1995 * 5, end: 9998, before: 1995 * stride - 8, after: 0 },
    },
    {
      what: 'a scroll position beyond the end (the list just got shorter)',
      items: 10,
      layout: tiles,
      scroll: 50000,
      size: 600,
      expected: { start: 5, end: 10, before: stride - 8, after: 0 },
    },
    {
      what: 'a list scrolled to row 500',
      items: 10000,
      layout: list,
      scroll: 26 + 500 * 40,
      size: 400,
      expected: { start: 498, end: 512, before: 498 * 40, after: (10000 - 512) * 40 },
    },
    {
      what: 'a list shorter than its viewport',
      items: 3,
      layout: list,
      scroll: 0,
      size: 400,
      expected: { start: 0, end: 3, before: 0, after: 0 },
    },
    {
      what: 'nothing measured yet',
      items: 10000,
      layout: { offset: 0, rowSize: 0, gap: 0, columns: 1 },
      scroll: 0,
      size: 0,
      expected: { start: 0, end: 24, before: 0, after: 0 },
    },
    {
      what: 'no items',
      items: 0,
      layout: tiles,
      scroll: 0,
      size: 600,
      expected: { start: 0, end: 0, before: 0, after: 0 },
    },
  ])('$what', ({ items, layout, scroll, size, expected }) => {
    expect(itemWindow(items, layout, { scroll, size }, 2, 24)).toEqual(expected);
  });

  it('always renders whole rows and the whole height of the list', () => {
    for (const scroll of [0, 1, 207, 208, 5000, 123456, 415000]) {
      const window = itemWindow(9998, tiles, { scroll, size: 700 }, 2, 24);
      expect(window.start % 5).toBe(0);
      const rows = rowCount(window.end - window.start, 5);
      const height = window.before + (window.before ? 8 : 0) + rows * stride - 8 +
        (window.after ? 8 + window.after : 0);
      expect(height).toBe(rowCount(9998, 5) * stride - 8);
    }
  });
});

describe('revealScroll', () => {
  const viewport = { scroll: 10 + 100 * stride, size: 600 }; // rows 100 to 102 in view
  it.each([
    { what: 'a tile in view stays', index: 507, expected: viewport.scroll },
    { what: 'a tile above comes to the top edge', index: 5 * 40, expected: 10 + 40 * stride },
    {
      what: 'a tile below comes to the bottom edge',
      index: 5 * 200 + 4,
      expected: 10 + 200 * stride + 200 - 600,
    },
    { what: 'the first tile (Home)', index: 0, expected: 10 },
    {
      what: 'the last of 10,000 tiles (End)',
      index: 9999,
      expected: 10 + 1999 * stride + 200 - 600,
    },
  ])('$what', ({ index, expected }) => {
    expect(revealScroll(index, tiles, viewport)).toBe(expected);
  });

  it('puts a row taller than the viewport at its top edge', () => {
    expect(revealScroll(3, list, { scroll: 0, size: 30 })).toBe(26 + 3 * 40);
    expect(revealScroll(3, list, { scroll: 500, size: 30 })).toBe(26 + 3 * 40);
  });
});
