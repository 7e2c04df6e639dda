// Every key press of the main window goes through `handleKeydown`. The order of the rules is
// part of the behaviour: an open menu or dialog takes all keys, then come the window-level
// function keys, then text fields keep their keys, then the command-key shortcuts, and last
// the keys that act on the active item. The decision is a plain function of the page's state
// and the key, so that tests can walk the rules without a page. Page thread only.

import { zoomInStep, zoomOutStep } from '$lib/viewer/viewer-geometry';
import type { MediaKind } from '$lib/workspace/workspace.svelte';

/** What the page knows when a key arrives. */
export interface KeyState {
  menuOpen: boolean;
  settingsOpen: boolean;
  fullscreen: boolean;
  /** An item position exists, so the slideshow has something to step through. */
  hasItemPosition: boolean;
  /** The zoom tools are shown (an image, or the video playing in the viewer). */
  imageToolsShown: boolean;
  /** The image viewer is on the stage (otherwise the player panel, in the single view). */
  viewerShown: boolean;
  inSingleView: boolean;
  /** The overview's single view is open. */
  viewing: boolean;
  /** -1 when no item is active. */
  active: number;
  activeKind: MediaKind | undefined;
  itemCount: number;
  /** Tracks of the tile grid; 1 in the list and without a grid. */
  columns: number;
}

/** The parts of a key press the rules look at. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  /** The key press comes from a text field or a media element, which keep their keys. */
  fromField: boolean;
}

export type KeyCommand =
  | { run: 'closeMenu' }
  | { run: 'closeSettings' }
  | { run: 'toggleFullscreen' }
  | { run: 'toggleSlideshow' }
  | { run: 'openFiles' }
  | { run: 'openFolder' }
  | { run: 'paste' }
  | { run: 'openSettings' }
  | { run: 'closeActive' }
  | { run: 'toggleRulers' }
  | { run: 'toggleGuides' }
  | { run: 'step'; direction: 1 | -1 }
  | { run: 'navigate'; direction: 1 | -1 }
  | { run: 'togglePlayback' }
  | { run: 'zoomBy'; factor: number }
  | { run: 'fit' }
  | { run: 'actual' }
  | { run: 'rotate'; degrees: number }
  | { run: 'backToOverview' }
  | { run: 'openSingleView' }
  | { run: 'deleteGuideOrClose' }
  | { run: 'select'; index: number };

export interface KeyDecision {
  /** What to do; none when the key is left alone or merely swallowed. */
  command: KeyCommand | null;
  preventDefault: boolean;
}

const decide = (command: KeyCommand | null, preventDefault: boolean): KeyDecision => ({
  command,
  preventDefault,
});

/** Space plays and pauses an audio or video item instead of acting as for a picture. */
const activeIsMedia = (state: KeyState) =>
  state.activeKind === 'audio' || state.activeKind === 'video';

function commandKeyRule(state: KeyState, press: KeyPress): KeyDecision | null {
  switch (press.key.toLowerCase()) {
    case 'o':
      return decide({ run: press.shiftKey ? 'openFolder' : 'openFiles' }, true);
    case 'v':
      return decide({ run: 'paste' }, true);
    case ',':
      return decide({ run: 'openSettings' }, true);
    case 'w':
      return decide(state.active >= 0 ? { run: 'closeActive' } : null, true);
    case 'r':
      return decide(state.imageToolsShown ? { run: 'toggleRulers' } : null, true);
    case 'h':
      return decide(state.imageToolsShown ? { run: 'toggleGuides' } : null, true);
    case 'tab':
      return decide({ run: 'step', direction: press.shiftKey ? -1 : 1 }, true);
    default:
      return null;
  }
}

function singleViewRule(state: KeyState, key: string): KeyDecision | null {
  const media = activeIsMedia(state);
  // The viewer's rows are still swallowed while the player panel is shown.
  const viewer = (command: KeyCommand) => decide(state.viewerShown ? command : null, true);
  switch (key) {
    case 'ArrowLeft':
    case 'PageUp':
      return decide({ run: 'navigate', direction: -1 }, true);
    case 'ArrowRight':
    case 'PageDown':
      return decide({ run: 'navigate', direction: 1 }, true);
    case ' ':
      return decide(media ? { run: 'togglePlayback' } : { run: 'navigate', direction: 1 }, true);
    case '+':
    case '=':
      return viewer({ run: 'zoomBy', factor: zoomInStep });
    case '-':
      return viewer({ run: 'zoomBy', factor: zoomOutStep });
    case '0':
      return viewer({ run: 'fit' });
    case '1':
      return viewer({ run: 'actual' });
    case 'r':
      return viewer({ run: 'rotate', degrees: 90 });
    case 'R':
      return viewer({ run: 'rotate', degrees: -90 });
    case 'Escape':
    case 'Backspace':
      return state.viewing ? decide({ run: 'backToOverview' }, true) : null;
    case 'Delete':
      return decide({ run: 'deleteGuideOrClose' }, true);
    default:
      return null;
  }
}

function overviewRule(state: KeyState, key: string): KeyDecision | null {
  const media = activeIsMedia(state);
  const select = (index: number) => decide({ run: 'select', index }, true);
  switch (key) {
    case 'ArrowLeft':
      return state.columns > 1 ? select(state.active - 1) : decide(null, true);
    case 'ArrowRight':
      return state.columns > 1 ? select(state.active + 1) : decide(null, true);
    case 'ArrowUp':
      return select(state.active - state.columns);
    case 'ArrowDown':
      return select(state.active + state.columns);
    case 'Home':
      return select(0);
    case 'End':
      return select(state.itemCount - 1);
    case ' ':
      return decide(media ? { run: 'togglePlayback' } : { run: 'openSingleView' }, true);
    case 'Enter':
      return decide({ run: 'openSingleView' }, true);
    case 'Delete':
      return decide({ run: 'closeActive' }, true);
    default:
      return null;
  }
}

/** The rules, in order, for one key press. */
export function decideKey(state: KeyState, press: KeyPress): KeyDecision {
  const commandKey = press.ctrlKey || press.metaKey;
  // Ctrl+R would reload the page and lose every open item, whatever else the key does.
  const blockReload = commandKey && press.key.toLowerCase() === 'r';
  const ending = (decision: KeyDecision): KeyDecision =>
    blockReload ? { ...decision, preventDefault: true } : decision;

  if (state.menuOpen) {
    return ending(decide(press.key === 'Escape' ? { run: 'closeMenu' } : null, false));
  }
  if (state.settingsOpen) {
    return ending(decide(press.key === 'Escape' ? { run: 'closeSettings' } : null, false));
  }
  if (press.key === 'F11') return decide({ run: 'toggleFullscreen' }, true);
  if (press.key === 'F5') {
    return decide(state.hasItemPosition ? { run: 'toggleSlideshow' } : null, true);
  }
  if (press.fromField) return ending(decide(null, false));
  if (commandKey) {
    const decision = commandKeyRule(state, press);
    if (decision) return decision;
  }
  if (press.key === 'Escape' && state.fullscreen) {
    return ending(decide({ run: 'toggleFullscreen' }, false));
  }
  if (state.active >= 0 && !commandKey) {
    const decision = state.inSingleView
      ? singleViewRule(state, press.key)
      : overviewRule(state, press.key);
    if (decision) return decision;
  }
  return ending(decide(null, false));
}

const fieldSelector = 'input, select, textarea, video, audio';

/** Whether an event comes from inside an element that keeps its own keys. */
export function comesFromField(target: EventTarget | null): boolean {
  const element = target as Partial<Element> | null;
  return typeof element?.closest === 'function' && element.closest(fieldSelector) !== null;
}

/** Right clicks show the page's own menu; text fields keep the engine's. */
export function handleContextMenu(event: MouseEvent): void {
  const element = event.target as Partial<Element> | null;
  const editable =
    typeof element?.closest === 'function' && element.closest('input, textarea') !== null;
  if (!editable) event.preventDefault();
}

/**
 * The key value of a press. On X11, Shift+Tab arrives as its own keysym, which the engine reports
 * as "Unidentified" with the code "Tab".
 */
export function keyOf(event: Pick<KeyboardEvent, 'key' | 'code'>): string {
  return event.key === 'Unidentified' && event.code === 'Tab' ? 'Tab' : event.key;
}

/** Decides on the key press and runs the command through `run`. */
export function handleKeydown(
  event: KeyboardEvent,
  state: KeyState,
  run: (command: KeyCommand) => void,
): void {
  const decision = decideKey(state, {
    key: keyOf(event),
    ctrlKey: event.ctrlKey,
    metaKey: event.metaKey,
    shiftKey: event.shiftKey,
    fromField: comesFromField(event.target),
  });
  if (decision.preventDefault) event.preventDefault();
  if (decision.command) run(decision.command);
}
