// Drag reordering of tabs, tiles and list rows. `reorderable` is attached to the element that
// holds them (usable as a Svelte action: `use:reorderable={'x'}`); each of them carries
// `data-index`, its index in `workspace.items`. While a drag runs it marks the drop place with
// `drop-before` / `drop-after`, and on release it calls `moveItem`.
//
// The dragged item and the marked item are remembered by id, not by index: while the user
// drags, file information may arrive and re-sort the list, or files may be opened or closed,
// and a remembered index would then move another file to another place. The indices are
// worked out from the ids at the moment of the drop. Page thread only.

import { moveItem } from '$lib/tabs-tiles-list/sorting';
import { indexOfItem, workspace } from '$lib/workspace/workspace.svelte';

export type ReorderAxis = 'x' | 'y';

/** Distance a press must travel before it becomes a drag; shorter is a click. */
export const dragStartDistance = 6;
/** Width of the band along the scrolling element's edges that scrolls it. */
export const edgeScrollZone = 36;
/** Scroll distance per pointer move inside that band. */
export const edgeScrollStep = 16;

/** Presses inside these keep their own meaning and never start a drag. */
const ownPressTargets = '.play-badge, .tab-close, input';

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function dragStarted(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= dragStartDistance;
}

/** Whether the pointer is past the middle of the box along the axis. */
export function pastMiddle(axis: ReorderAxis, box: Box, x: number, y: number): boolean {
  return axis === 'x' ? x > (box.left + box.right) / 2 : y > (box.top + box.bottom) / 2;
}

/** Scroll step for a pointer at (x, y) over a scrolling element's box. */
export function edgeScroll(
  box: Box,
  canScroll: { x: boolean; y: boolean },
  x: number,
  y: number,
): { x: number; y: number } {
  const step = (low: number, high: number, at: number) =>
    at - low < edgeScrollZone ? -edgeScrollStep : high - at < edgeScrollZone ? edgeScrollStep : 0;
  return {
    x: canScroll.x ? step(box.left, box.right, x) : 0,
    y: canScroll.y ? step(box.top, box.bottom, y) : 0,
  };
}

/** Where a drag ends: the dragged item, and the item it was dropped before or after. */
export interface DropTarget {
  sourceId: number;
  markedId: number;
  after: boolean;
}

/**
 * Moves the dragged item to the marked place, both looked up now. Nothing happens when either
 * item was closed meanwhile.
 */
export function dropItem({ sourceId, markedId, after }: DropTarget): void {
  const from = indexOfItem(sourceId);
  const marked = indexOfItem(markedId);
  if (from < 0 || marked < 0) return;
  moveItem(from, marked + (after ? 1 : 0));
}

export interface ReorderHandle {
  destroy(): void;
}

function itemElementAt(container: HTMLElement, target: EventTarget | null): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  const element = target.closest<HTMLElement>('[data-index]');
  return element && container.contains(element) ? element : null;
}

function itemIdOf(element: HTMLElement): number | undefined {
  return workspace.items[Number(element.dataset.index)]?.id;
}

function canScrollX(element: Element): boolean {
  return element.scrollWidth > element.clientWidth;
}

function canScrollY(element: Element): boolean {
  return element.scrollHeight > element.clientHeight;
}

/** The container or its nearest ancestor with more content than it shows; else the container. */
function scrollingElement(container: HTMLElement): Element {
  for (let element: Element | null = container; element; element = element.parentElement) {
    if (canScrollX(element) || canScrollY(element)) return element;
  }
  return container;
}

export function reorderable(container: HTMLElement, axis: ReorderAxis): ReorderHandle {
  let sourceId: number | undefined;
  let sourceElement: HTMLElement | null = null;
  let pressX = 0;
  let pressY = 0;
  let started = false;
  let marked: HTMLElement | null = null;
  let drop: DropTarget | null = null;

  function clearMark() {
    marked?.classList.remove('drop-before', 'drop-after');
    marked = null;
  }

  function handlePointerDown(event: PointerEvent) {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest(ownPressTargets)) return;
    const element = itemElementAt(container, event.target);
    const id = element ? itemIdOf(element) : undefined;
    if (!element || id === undefined) return;
    sourceId = id;
    sourceElement = element;
    drop = null;
    pressX = event.clientX;
    pressY = event.clientY;
    window.addEventListener('pointermove', handlePointerMove);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  }

  function handlePointerMove(event: PointerEvent) {
    if (sourceId === undefined) return;
    if (!started) {
      if (!dragStarted(event.clientX - pressX, event.clientY - pressY)) return;
      started = true;
      sourceElement?.classList.add('drag-source');
      document.body.classList.add('reordering');
    }
    const scroller = scrollingElement(container);
    const step = edgeScroll(
      scroller.getBoundingClientRect(),
      { x: canScrollX(scroller), y: canScrollY(scroller) },
      event.clientX,
      event.clientY,
    );
    if (step.x !== 0 || step.y !== 0) scroller.scrollBy(step.x, step.y);

    const hit = document.elementFromPoint(event.clientX, event.clientY);
    const element = itemElementAt(container, hit);
    const markedId = element ? itemIdOf(element) : undefined;
    if (!element || markedId === undefined) return; // the last mark stays
    const after = pastMiddle(axis, element.getBoundingClientRect(), event.clientX, event.clientY);
    drop = { sourceId, markedId, after };
    clearMark();
    marked = element;
    element.classList.add(after ? 'drop-after' : 'drop-before');
  }

  function swallowClick(event: MouseEvent) {
    event.stopImmediatePropagation();
    event.preventDefault();
  }

  function end() {
    window.removeEventListener('pointermove', handlePointerMove);
    window.removeEventListener('pointerup', end);
    window.removeEventListener('pointercancel', end);
    sourceElement?.classList.remove('drag-source');
    document.body.classList.remove('reordering');
    clearMark();
    const wasStarted = started;
    const target = drop;
    started = false;
    sourceElement = null;
    sourceId = undefined;
    drop = null;
    if (!wasStarted) return;
    // The engine sends a click after the release; it must not select what lies under it.
    window.addEventListener('click', swallowClick, { capture: true });
    setTimeout(() => window.removeEventListener('click', swallowClick, { capture: true }), 0);
    if (target) dropItem(target);
  }

  container.addEventListener('pointerdown', handlePointerDown);
  return {
    destroy() {
      container.removeEventListener('pointerdown', handlePointerDown);
      end();
    },
  };
}
