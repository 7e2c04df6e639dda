// Renders only the rows of a long tile grid, list or tab strip that are near its viewport;
// blank space of the right length stands for the others, so the scroll bar and scroll
// positions stay those of the whole list. The component draws `range.start … range.end` of its
// items and a spacer of `range.before` / `range.after` pixels before and after them. Rows are
// measured from the rendered items (elements with `data-index`), again whenever the viewport or
// an item changes size. The rows beyond the viewport's edges (the overscan, there for scrolling)
// join in a task after the first window's: the first picture of a view then costs only the rows
// it shows, each some 1 ms of rendering. Page thread only; create during component
// initialisation.

import { tick } from 'svelte';
import {
  itemWindow,
  revealScroll,
  type ItemWindow,
  type RowLayout,
} from '$lib/tabs-tiles-list/row-window';

const nearest: ScrollIntoViewOptions = { block: 'nearest', inline: 'nearest' };

export interface WindowedRowsOptions {
  /** How many items there are now (read reactively). */
  count: () => number;
  /** "y" for rows under each other (default), "x" for a strip scrolling sideways. */
  axis?: 'x' | 'y';
  /** Items per row as laid out now; 1 for a list. */
  columns?: (scroller: HTMLElement) => number;
  /** Rows rendered beyond each edge of the viewport, from the second task on. */
  overscan?: number;
  /** Items rendered before anything has been measured. */
  unmeasured?: number;
}

export class WindowedRows {
  #options: WindowedRowsOptions;
  #scroller: HTMLElement | undefined;
  #scroll = $state(0);
  #size = $state(0);
  #layout: RowLayout = $state({ offset: 0, rowSize: 0, gap: 0, columns: 1 });
  #withOverscan = $state(false);
  #observer: ResizeObserver | undefined;
  #observed: Element | undefined;
  // The item a reveal is bringing into view, until its element is there.
  #revealing: number | undefined;
  #revealAttempt = 0;

  /** The items to render and the blank space before and after them. */
  readonly range: ItemWindow;

  constructor(options: WindowedRowsOptions) {
    this.#options = options;
    this.range = $derived(
      itemWindow(
        options.count(),
        this.#layout,
        { scroll: this.#scroll, size: this.#size },
        this.#withOverscan ? (options.overscan ?? 2) : 0,
        options.unmeasured ?? 24,
      ),
    );
  }

  get #alongX(): boolean {
    return this.#options.axis === 'x';
  }

  #scrollOf(scroller: HTMLElement): number {
    return this.#alongX ? scroller.scrollLeft : scroller.scrollTop;
  }

  #sizeOf(scroller: HTMLElement): number {
    return this.#alongX ? scroller.clientWidth : scroller.clientHeight;
  }

  /** Svelte action for the scrolling element: follows its scrolling and size. */
  attach = (scroller: HTMLElement): { destroy(): void } => {
    this.#scroller = scroller;
    const onScroll = () => {
      this.#scroll = this.#scrollOf(scroller);
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    this.#observer = new ResizeObserver(() => this.measure());
    this.#observer.observe(scroller);
    this.measure();
    const overscanTimer = setTimeout(() => {
      this.#withOverscan = true;
    }, 0);
    return {
      destroy: () => {
        clearTimeout(overscanTimer);
        scroller.removeEventListener('scroll', onScroll);
        this.#observer?.disconnect();
        this.#observer = undefined;
        this.#observed = undefined;
        this.#scroller = undefined;
      },
    };
  };

  /** Takes the row size, gap, columns and first row's position from the rendered items. */
  measure(): void {
    const scroller = this.#scroller;
    if (!scroller) return;
    this.#scroll = this.#scrollOf(scroller);
    this.#size = this.#sizeOf(scroller);
    const first = scroller.querySelector<HTMLElement>('[data-index]');
    if (!first) return;
    if (first !== this.#observed) {
      if (this.#observed) this.#observer?.unobserve(this.#observed);
      this.#observer?.observe(first);
      this.#observed = first;
    }
    const columns = Math.max(1, this.#options.columns?.(scroller) ?? 1);
    const style = getComputedStyle(first.parentElement ?? scroller);
    const gap = parseFloat(this.#alongX ? style.columnGap : style.rowGap) || 0;
    const box = first.getBoundingClientRect();
    const frame = scroller.getBoundingClientRect();
    const start = this.#alongX ? box.left - frame.left : box.top - frame.top;
    const rowSize = this.#alongX ? box.width : box.height;
    const row = Math.floor(Number(first.dataset.index) / columns) || 0;
    const layout = {
      offset: start + this.#scrollOf(scroller) - row * (rowSize + gap),
      rowSize,
      gap,
      columns,
    };
    const old = this.#layout;
    if (
      old.offset !== layout.offset ||
      old.rowSize !== layout.rowSize ||
      old.gap !== layout.gap ||
      old.columns !== layout.columns
    ) {
      this.#layout = layout;
    }
    // A measurement takes the scroller's position; a reveal under way keeps its own.
    if (this.#revealing !== undefined) this.#continueReveal();
  }

  /**
   * Brings the item's element into view with the least movement, however far from the
   * rendered rows it lies: the window moves to the item's row first, the scroller follows once
   * the spacers stand for every row, and then the element itself is scrolled into view. A reveal
   * waits for the first measurement when nothing has been measured yet; a later reveal replaces
   * one still under way.
   */
  reveal(index: number): void {
    if (index < 0) return;
    this.#revealing = index;
    ++this.#revealAttempt;
    if (this.#scrollToElement(index)) return;
    this.#continueReveal();
  }

  /** Scrolls the item's element into view when it is rendered; whether it was. */
  #scrollToElement(index: number): boolean {
    const element = this.#scroller?.querySelector(`[data-index="${index}"]`);
    if (!element) return false;
    element.scrollIntoView(nearest);
    this.#revealing = undefined;
    return true;
  }

  #continueReveal(): void {
    const scroller = this.#scroller;
    const index = this.#revealing;
    if (!scroller || index === undefined) return;
    if (this.#layout.rowSize <= 0) return; // measure() comes back here
    const viewport = { scroll: this.#scrollOf(scroller), size: this.#sizeOf(scroller) };
    const target = revealScroll(index, this.#layout, viewport);
    // The window follows the wanted scroll position at once; the scroller can only take it once
    // the spacers for the new window are in the page, else it would be cut to the old extent.
    this.#scroll = target;
    this.#size = viewport.size;
    const attempt = ++this.#revealAttempt;
    void tick().then(() => {
      if (attempt !== this.#revealAttempt || this.#scroller !== scroller) return;
      if (this.#revealing !== index) return;
      if (this.#alongX) scroller.scrollLeft = target;
      else scroller.scrollTop = target;
      this.#scrollToElement(index);
      this.#scroll = this.#scrollOf(scroller);
    });
  }
}
