// Renders only the rows of a long tile grid, list or tab strip that are near its viewport;
// blank space of the right length stands for the others, so the scroll bar and scroll
// positions stay those of the whole list. The component draws `range.start … range.end` of its
// items and a spacer of `range.before` / `range.after` pixels before and after them. Rows are
// measured from the rendered items (elements with `data-index`), again whenever the viewport or
// an item changes size. The rows beyond the viewport's edges (the overscan, there for scrolling)
// join in a task after the first window's: the first picture of a view then costs only the rows
// it shows, each some 1 ms of rendering. Page thread only; create during component
// initialisation.

import {
  itemWindow,
  revealScroll,
  type ItemWindow,
  type RowLayout,
} from '$lib/tabs-tiles-list/row-window';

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
  // A reveal asked for before the scrolling element was attached.
  #pendingReveal: number | undefined;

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
    if (this.#pendingReveal !== undefined) this.reveal(this.#pendingReveal);
    this.#pendingReveal = undefined;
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
  }

  /**
   * Scrolls the item's row into view with the least movement, so that it gets rendered; the
   * caller then finishes with the element itself. Nothing while no row has been measured.
   */
  reveal(index: number): void {
    const scroller = this.#scroller;
    if (index < 0) return;
    if (!scroller) {
      this.#pendingReveal = index;
      return;
    }
    if (this.#layout.rowSize <= 0) this.measure();
    if (this.#layout.rowSize <= 0) return;
    const viewport = { scroll: this.#scrollOf(scroller), size: this.#sizeOf(scroller) };
    const target = revealScroll(index, this.#layout, viewport);
    if (target !== viewport.scroll) {
      if (this.#alongX) scroller.scrollLeft = target;
      else scroller.scrollTop = target;
    }
    this.#scroll = this.#scrollOf(scroller);
    this.#size = viewport.size;
  }
}
