// The maths of showing a long run of equal rows through a scrolling viewport: which rows to
// render, how long the blank space before and after them is, and where to scroll so that a
// row comes into view with the least movement. Rows are all one size and evenly spaced; a row
// holds `columns` items (the tile grid) or one (the list). Along x (the tab strip) a "row" is
// one tab and sizes are widths.

export interface RowLayout {
  /** Scroll position at which the first row starts (padding, a header above the rows). */
  offset: number;
  /** Height (width along x) of one row; 0 while nothing has been measured. */
  rowSize: number;
  /** Space between two rows. */
  gap: number;
  /** Items per row, at least 1. */
  columns: number;
}

export interface Viewport {
  /** Scroll position: scrollTop, or scrollLeft along x. */
  scroll: number;
  /** Visible height, or width along x. */
  size: number;
}

/** Items [start, end) to render, and the blank space standing for the rows left out. */
export interface ItemWindow {
  start: number;
  end: number;
  before: number;
  after: number;
}

export function rowCount(items: number, columns: number): number {
  return Math.ceil(Math.max(0, items) / Math.max(1, columns));
}

/**
 * The items of the rows that meet the viewport, plus `overscan` rows on either side. Until a
 * row has been measured, the first `unmeasured` items, so that there is something to measure.
 */
export function itemWindow(
  items: number,
  layout: RowLayout,
  viewport: Viewport,
  overscan: number,
  unmeasured: number,
): ItemWindow {
  const columns = Math.max(1, Math.floor(layout.columns) || 1);
  const rows = rowCount(items, columns);
  const stride = layout.rowSize + layout.gap;
  if (rows === 0) return { start: 0, end: 0, before: 0, after: 0 };
  if (!(layout.rowSize > 0) || !(stride > 0)) {
    return { start: 0, end: Math.min(items, Math.max(0, unmeasured)), before: 0, after: 0 };
  }
  const top = viewport.scroll - layout.offset;
  const firstRow = clamp(Math.floor(top / stride) - overscan, 0, rows - 1);
  const bottom = top + Math.max(0, viewport.size);
  const lastRow = clamp(Math.ceil(bottom / stride) + overscan, firstRow + 1, rows);
  // The blank before row f stands for f rows and the gaps after them but one: the grid adds
  // that gap itself between the blank and the first rendered row.
  return {
    start: firstRow * columns,
    end: Math.min(items, lastRow * columns),
    before: firstRow > 0 ? firstRow * stride - layout.gap : 0,
    after: lastRow < rows ? (rows - lastRow) * stride - layout.gap : 0,
  };
}

/** The row that holds the item. */
export function rowOf(index: number, layout: RowLayout): number {
  return Math.floor(index / Math.max(1, Math.floor(layout.columns) || 1));
}

/**
 * The scroll position that brings the item's row into the viewport with the least movement:
 * unchanged when the row is wholly in view, else its top or bottom edge on the viewport's edge
 * (the top when the row is taller than the viewport).
 */
export function revealScroll(index: number, layout: RowLayout, viewport: Viewport): number {
  const top = layout.offset + rowOf(index, layout) * (layout.rowSize + layout.gap);
  const bottom = top + layout.rowSize;
  if (top < viewport.scroll) return top;
  if (bottom > viewport.scroll + viewport.size) {
    return Math.min(top, bottom - viewport.size);
  }
  return viewport.scroll;
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}
