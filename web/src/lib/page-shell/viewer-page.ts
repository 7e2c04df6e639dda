// What the page shell decides from the stores: which view fills the stage, the window title,
// the open-mode and slideshow switches, and when playback starts by itself. Plain functions,
// so that tests can call them without a page. Page thread only.

import { productTitle } from '$lib/workspace/opening';
import {
  autoplayHeld,
  holdAutoplay,
  isMedia,
  isPlayable,
  playback,
  startPlayback,
} from '$lib/playback/playback.svelte';
import { appSettings, isOverviewMode, type OpenMode } from '$lib/settings/settings.svelte';
import { activeItem, workspace, type MediaItem } from '$lib/workspace/workspace.svelte';
import { isStopped } from '$lib/workspace/stopped-files';

export interface ShellView {
  active: MediaItem | undefined;
  /** The modes "tiles" and "list". */
  overviewMode: boolean;
  /** The active item fills the stage (always in "window" and "tabs", once opened otherwise). */
  inSingleView: boolean;
  imageShown: boolean;
  /** The single view shows the current, not failed video in the image viewer. */
  videoInViewer: boolean;
  /** The image viewer with its zoom tools is on the stage. */
  imageToolsShown: boolean;
  /** The single view shows a file the display stopped on: the viewer with its error. */
  stoppedShown: boolean;
}

export function shellView(): ShellView {
  const active = activeItem();
  const overviewMode = isOverviewMode(appSettings.openMode);
  const inSingleView = active !== undefined && (!overviewMode || workspace.viewing);
  const imageShown = inSingleView && active?.kind === 'image';
  const videoInViewer =
    inSingleView &&
    active?.kind === 'video' &&
    playback.id === active.id &&
    playback.failed !== active.id;
  return {
    active,
    overviewMode,
    inSingleView,
    imageShown,
    videoInViewer,
    imageToolsShown: imageShown || videoInViewer,
    stoppedShown: inSingleView && active !== undefined && isStopped(active),
  };
}

/** "IMG_0001.JPG – Tarqel Halvenmoor", or the product title alone; never translated. */
export function windowTitle(item: MediaItem | undefined): string {
  return item ? `${item.name} – ${productTitle}` : productTitle;
}

/** The tool bar's mode buttons: the items stay, the overview's single view closes. */
export function setOpenMode(mode: OpenMode): void {
  // What plays keeps playing; the view that comes up must not start another medium.
  holdAutoplay();
  appSettings.openMode = mode;
  workspace.viewing = false;
}

/** F5 and the slideshow button; in the overview the slideshow runs in the single view. */
export function toggleSlideshow(): void {
  appSettings.slideshow = !appSettings.slideshow;
  if (appSettings.slideshow && isOverviewMode(appSettings.openMode) && activeItem()) {
    workspace.viewing = true;
  }
}

/**
 * One look at the single view for automatic playback. `lastId` is the id that was last
 * considered (0 when the view showed no medium); the answer is the new one. Playback starts
 * when a loaded audio or video item newly comes into view, unless a mode switch holds it, it
 * already is the current medium, or it cannot be played without a conversion.
 */
export function autoplayStep(view: ShellView, lastId: number): number {
  const item = view.active;
  if (!view.inSingleView || !item?.loaded || !isMedia(item)) return 0;
  if (item.id === lastId) return lastId;
  if (!autoplayHeld() && playback.id !== item.id && isPlayable(item)) startPlayback(item);
  return item.id;
}
