// Chooses between a bar's full layout and its narrower one by laying the full one out and
// measuring it, instead of at a fixed window width: what fits depends on the language, the
// controls shown and the lengths of the texts. The choice is made again whenever the bar's size,
// or the controls and texts in it, change; both layouts are tried within one frame, so the
// layout that does not fit is never painted.

/**
 * Svelte action: `element` bears `className` (its narrower layout) exactly while
 * `tooWide(element)`, called with the class removed, finds that the full layout does not fit.
 */
export function fitClass(
  element: HTMLElement,
  { className, tooWide }: { className: string; tooWide: (element: HTMLElement) => boolean },
): { destroy(): void } {
  let frame = 0;
  const choose = () => {
    frame = 0;
    element.classList.remove(className);
    if (tooWide(element)) element.classList.add(className);
  };
  const chooseLater = () => {
    if (frame === 0) frame = requestAnimationFrame(choose);
  };
  // Only sizes and content are watched: the class itself is an attribute, so choosing never
  // calls itself again.
  const resizes = new ResizeObserver(choose);
  resizes.observe(element);
  const changes = new MutationObserver(chooseLater);
  changes.observe(element, { childList: true, subtree: true, characterData: true });
  choose();
  return {
    destroy() {
      cancelAnimationFrame(frame);
      resizes.disconnect();
      changes.disconnect();
    },
  };
}

/** Whether the element's content reaches past its own width: it would overlap or be cut. */
export function overflowsSideways(element: HTMLElement): boolean {
  return element.scrollWidth > element.clientWidth;
}

/** Whether the element, a wrapping row, takes more height than with `className` on. */
export function wrapsMoreThanWith(className: string): (element: HTMLElement) => boolean {
  return (element) => {
    const full = element.getBoundingClientRect().height;
    element.classList.add(className);
    const narrower = element.getBoundingClientRect().height;
    element.classList.remove(className);
    return full > narrower + 0.5;
  };
}
