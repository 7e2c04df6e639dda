import { describe, expect, it, vi } from 'vitest';
import {
  decideKey,
  handleContextMenu,
  handleKeydown,
  type KeyCommand,
  type KeyPress,
  type KeyState,
} from '$lib/page-shell/keyboard';

// A tabs window showing the second of three images.
const base: KeyState = {
  menuOpen: false,
  settingsOpen: false,
  fullscreen: false,
  hasItemPosition: true,
  imageToolsShown: true,
  viewerShown: true,
  inSingleView: true,
  viewing: false,
  active: 1,
  activeKind: 'image',
  itemCount: 3,
  columns: 1,
};

// The overview of tiles, five columns, ten items, the third active.
const tiles: KeyState = {
  ...base,
  imageToolsShown: false,
  viewerShown: false,
  inSingleView: false,
  active: 2,
  itemCount: 10,
  columns: 5,
};

const press = (key: string, extra: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  fromField: false,
  ...extra,
});

interface Case {
  name: string;
  state: Partial<KeyState> & { from?: KeyState };
  press: KeyPress;
  command: KeyCommand | null;
  prevented: boolean;
}

const cases: Case[] = [
  // Menus and dialogs take every key first.
  { name: 'Escape closes the menu', state: { menuOpen: true }, press: press('Escape'),
    command: { run: 'closeMenu' }, prevented: false },
  { name: 'an open menu swallows Delete', state: { menuOpen: true }, press: press('Delete'),
    command: null, prevented: false },
  { name: 'Ctrl+R never reloads, menu open', state: { menuOpen: true },
    press: press('r', { ctrlKey: true }), command: null, prevented: true },
  { name: 'Escape closes the dialog before the menu rule', state: { settingsOpen: true },
    press: press('Escape'), command: { run: 'closeSettings' }, prevented: false },
  { name: 'dialog open: Ctrl+O inert', state: { settingsOpen: true },
    press: press('o', { ctrlKey: true }), command: null, prevented: false },
  { name: 'dialog open: arrows inert', state: { settingsOpen: true },
    press: press('ArrowRight'), command: null, prevented: false },
  { name: 'dialog open: F11 inert', state: { settingsOpen: true }, press: press('F11'),
    command: null, prevented: false },
  // Function keys.
  { name: 'F11 toggles full screen', state: {}, press: press('F11'),
    command: { run: 'toggleFullscreen' }, prevented: true },
  { name: 'F11 works from a text field', state: {}, press: press('F11', { fromField: true }),
    command: { run: 'toggleFullscreen' }, prevented: true },
  { name: 'F5 toggles the slideshow', state: {}, press: press('F5'),
    command: { run: 'toggleSlideshow' }, prevented: true },
  { name: 'F5 without a position neither reloads nor starts', state: { hasItemPosition: false },
    press: press('F5'), command: null, prevented: true },
  // Fields keep their keys.
  { name: 'Ctrl+R in a text field: no reload, no rulers', state: {},
    press: press('r', { ctrlKey: true, fromField: true }), command: null, prevented: true },
  { name: 'Delete in a text field stays there', state: {},
    press: press('Delete', { fromField: true }),
    command: null, prevented: false },
  // Command keys.
  { name: 'Ctrl+O opens files', state: {}, press: press('o', { ctrlKey: true }),
    command: { run: 'openFiles' }, prevented: true },
  { name: 'Ctrl+Shift+O opens a folder', state: {},
    press: press('O', { ctrlKey: true, shiftKey: true }), command: { run: 'openFolder' },
    prevented: true },
  { name: 'Super+V pastes', state: {}, press: press('v', { metaKey: true }),
    command: { run: 'paste' }, prevented: true },
  { name: 'Ctrl+, opens the settings', state: {}, press: press(',', { ctrlKey: true }),
    command: { run: 'openSettings' }, prevented: true },
  { name: 'Ctrl+W closes the active item', state: {}, press: press('w', { ctrlKey: true }),
    command: { run: 'closeActive' }, prevented: true },
  { name: 'Ctrl+W without items', state: { active: -1, itemCount: 0 },
    press: press('w', { ctrlKey: true }), command: null, prevented: true },
  { name: 'Ctrl+R switches rulers', state: {}, press: press('r', { ctrlKey: true }),
    command: { run: 'toggleRulers' }, prevented: true },
  { name: 'Ctrl+H switches guides', state: {}, press: press('h', { ctrlKey: true }),
    command: { run: 'toggleGuides' }, prevented: true },
  { name: 'Ctrl+R without zoom tools', state: { from: tiles },
    press: press('r', { ctrlKey: true }), command: null, prevented: true },
  { name: 'Ctrl+Tab steps on', state: {}, press: press('Tab', { ctrlKey: true }),
    command: { run: 'step', direction: 1 }, prevented: true },
  { name: 'Ctrl+Shift+Tab steps back', state: {},
    press: press('Tab', { ctrlKey: true, shiftKey: true }), command: { run: 'step', direction: -1 },
    prevented: true },
  { name: 'Ctrl+ArrowRight is not an item key', state: {},
    press: press('ArrowRight', { ctrlKey: true }), command: null, prevented: false },
  // Full screen.
  { name: 'Escape leaves full screen first', state: { from: tiles, fullscreen: true,
    inSingleView: true, viewing: true }, press: press('Escape'),
    command: { run: 'toggleFullscreen' }, prevented: false },
  { name: 'then Escape returns to the overview', state: { from: tiles, inSingleView: true,
    viewing: true, viewerShown: true }, press: press('Escape'),
    command: { run: 'backToOverview' }, prevented: true },
  // Single view.
  { name: 'ArrowLeft goes back', state: {}, press: press('ArrowLeft'),
    command: { run: 'navigate', direction: -1 }, prevented: true },
  { name: 'PageDown goes on', state: {}, press: press('PageDown'),
    command: { run: 'navigate', direction: 1 }, prevented: true },
  { name: 'Space on an image goes on', state: {}, press: press(' '),
    command: { run: 'navigate', direction: 1 }, prevented: true },
  { name: 'Space on audio toggles playback', state: { activeKind: 'audio', viewerShown: false,
    imageToolsShown: false }, press: press(' '), command: { run: 'togglePlayback' },
    prevented: true },
  { name: '= zooms in', state: {}, press: press('='), command: { run: 'zoomBy', factor: 1.25 },
    prevented: true },
  { name: '- zooms out', state: {}, press: press('-'), command: { run: 'zoomBy', factor: 0.8 },
    prevented: true },
  { name: '0 fits', state: {}, press: press('0'), command: { run: 'fit' }, prevented: true },
  { name: '1 shows actual size', state: {}, press: press('1'), command: { run: 'actual' },
    prevented: true },
  { name: 'r rotates right', state: {}, press: press('r'), command: { run: 'rotate', degrees: 90 },
    prevented: true },
  { name: 'Shift+R rotates left', state: {}, press: press('R', { shiftKey: true }),
    command: { run: 'rotate', degrees: -90 }, prevented: true },
  { name: 'viewer keys do nothing on the player panel', state: { activeKind: 'video',
    viewerShown: false, imageToolsShown: false }, press: press('+'), command: null,
    prevented: true },
  { name: 'Escape outside the overview is left alone', state: {}, press: press('Escape'),
    command: null, prevented: false },
  { name: 'Backspace returns to the overview', state: { viewing: true },
    press: press('Backspace'), command: { run: 'backToOverview' }, prevented: true },
  { name: 'Delete: guide or close', state: {}, press: press('Delete'),
    command: { run: 'deleteGuideOrClose' }, prevented: true },
  { name: 'no active item: keys go to the engine', state: { active: -1, itemCount: 0,
    inSingleView: false }, press: press('ArrowLeft'), command: null, prevented: false },
  { name: 'a letter without a rule goes to the engine', state: {}, press: press('x'),
    command: null, prevented: false },
  // Overview.
  { name: 'ArrowDown moves a row down', state: { from: tiles }, press: press('ArrowDown'),
    command: { run: 'select', index: 7 }, prevented: true },
  { name: 'ArrowUp moves a row up', state: { from: tiles, active: 7 }, press: press('ArrowUp'),
    command: { run: 'select', index: 2 }, prevented: true },
  { name: 'ArrowLeft in tiles', state: { from: tiles }, press: press('ArrowLeft'),
    command: { run: 'select', index: 1 }, prevented: true },
  { name: 'ArrowRight in the list is swallowed', state: { from: tiles, columns: 1 },
    press: press('ArrowRight'), command: null, prevented: true },
  { name: 'ArrowDown in the list', state: { from: tiles, columns: 1 }, press: press('ArrowDown'),
    command: { run: 'select', index: 3 }, prevented: true },
  { name: 'Home', state: { from: tiles }, press: press('Home'),
    command: { run: 'select', index: 0 }, prevented: true },
  { name: 'End', state: { from: tiles }, press: press('End'),
    command: { run: 'select', index: 9 }, prevented: true },
  { name: 'Space on an image tile opens it', state: { from: tiles }, press: press(' '),
    command: { run: 'openSingleView' }, prevented: true },
  { name: 'Space on a video tile toggles playback', state: { from: tiles, activeKind: 'video' },
    press: press(' '), command: { run: 'togglePlayback' }, prevented: true },
  { name: 'Enter opens the single view', state: { from: tiles }, press: press('Enter'),
    command: { run: 'openSingleView' }, prevented: true },
  { name: 'Delete removes from the list', state: { from: tiles }, press: press('Delete'),
    command: { run: 'closeActive' }, prevented: true },
  { name: 'Escape in the overview is left alone', state: { from: tiles }, press: press('Escape'),
    command: null, prevented: false },
];

describe('decideKey', () => {
  it.each(cases)('$name', ({ state, press: keyPress, command, prevented }) => {
    const { from = base, ...changes } = state;
    const decision = decideKey({ ...from, ...changes }, keyPress);
    expect(decision.command).toEqual(command);
    expect(decision.preventDefault).toBe(prevented);
  });
});

function keyEvent(key: string, target: unknown, extra: Partial<KeyboardEvent> = {}) {
  return {
    key,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    target,
    preventDefault: vi.fn(),
    ...extra,
  } as unknown as KeyboardEvent & { preventDefault: ReturnType<typeof vi.fn> };
}

const element = (insideField: boolean) => ({
  closest: (selector: string) => (insideField && selector.includes('input') ? {} : null),
});

describe('handleKeydown', () => {
  it('runs the decided command and prevents the default', () => {
    const run = vi.fn();
    const event = keyEvent('ArrowRight', element(false));
    handleKeydown(event, base, run);
    expect(run).toHaveBeenCalledWith({ run: 'navigate', direction: 1 });
    expect(event.preventDefault).toHaveBeenCalled();
  });

  it('steps backwards on Ctrl+Shift+Tab as X11 delivers it', () => {
    const run = vi.fn();
    const event = keyEvent('Unidentified', element(false), {
      code: 'Tab',
      ctrlKey: true,
      shiftKey: true,
    });
    handleKeydown(event, base, run);
    expect(run).toHaveBeenCalledWith({ run: 'step', direction: -1 });
    expect(event.preventDefault).toHaveBeenCalled();
  });

  it('leaves keys from inside a field alone', () => {
    const run = vi.fn();
    const event = keyEvent('ArrowRight', element(true));
    handleKeydown(event, base, run);
    expect(run).not.toHaveBeenCalled();
    expect(event.preventDefault).not.toHaveBeenCalled();
  });
});

describe('handleContextMenu', () => {
  it.each([
    { inside: false, prevented: true },
    { inside: true, prevented: false },
  ])('field: $inside', ({ inside, prevented }) => {
    const event = { target: element(inside), preventDefault: vi.fn() };
    handleContextMenu(event as unknown as MouseEvent);
    expect(event.preventDefault.mock.calls.length > 0).toBe(prevented);
  });
});
