// A picture element taken off the page keeps its decoded picture for as long as the element
// lives, and the script engine collects a removed element only when the page allocates enough
// to need it, which a viewer may never do: a closed 8000 x 6000 PNG held some 200 MB. Giving
// the element another source as it leaves lets the engine free the picture at once (removing
// the attribute does not). What the engine still keeps of it is given back later, with others
// (engine-memory.ts).
import { pictureLetGo } from '$lib/viewer/engine-memory';

/** Svelte action for an `<img>`. */
export function releasePicture(image: HTMLImageElement): { destroy(): void } {
  return {
    destroy: () => {
      dropPicture(image);
      pictureLetGo();
    },
  };
}

/** Lets the element go of its picture, quietly: its own handlers see nothing of the swap. */
export function dropPicture(image: HTMLImageElement): void {
  const swallow = (event: Event) => event.stopImmediatePropagation();
  image.addEventListener('error', swallow, { capture: true, once: true });
  image.src = 'data:,';
}
