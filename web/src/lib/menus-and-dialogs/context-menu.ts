// The entries of an item's context menu and where the menu box goes. The page builds the menu
// for an item with `contextMenuEntries` and shows it with `ContextMenu`. Page thread only.

import { errorText } from '$lib/host-bridge/error-text';
import { isOverviewMode, type OpenMode } from '$lib/settings/settings.svelte';
import { translate } from '$lib/texts/translate';
import { showMessage } from '$lib/workspace/workspace.svelte';

/** One menu line; `null` in an entry list stands for a separator. */
export interface MenuEntry {
  /** Already translated. */
  label: string;
  /** Key combination shown at the right, never translated. */
  hint?: string;
  /** May be asynchronous; a failure becomes a status message. */
  action: () => unknown;
}

export type MenuList = (MenuEntry | null)[];

/** An open context menu: the pointer's window coordinates and the entries. */
export interface MenuState {
  x: number;
  y: number;
  entries: MenuList;
}

/** What the menu's entries depend on, for one item. */
export interface MenuContext {
  openMode: OpenMode;
  /** The overview's single view is open. */
  viewing: boolean;
  /** The zoom tools are shown for the item. */
  imageToolsShown: boolean;
  rulers: boolean;
  guides: boolean;
  /** The item has at least one guide. */
  hasGuides: boolean;
}

/** The operations behind the entries; each acts on the menu's item. */
export interface MenuActions {
  openSingleView(): void;
  toggleRulers(): void;
  toggleGuides(): void;
  clearGuides(): void;
  openInNewWindow(): unknown;
  reveal(): unknown;
  copyPath(): unknown;
  close(): void;
}

/** The close entry's German text for the open mode. */
export function closeLabel(mode: OpenMode): string {
  if (mode === 'tabs') return 'Tab schliessen';
  if (mode === 'window') return 'Schliessen';
  return 'Aus Liste entfernen';
}

/** The entries for one item, in their fixed order, in the current language. */
export function contextMenuEntries(context: MenuContext, actions: MenuActions): MenuList {
  const entries: MenuList = [];
  if (isOverviewMode(context.openMode) && !context.viewing) {
    entries.push({ label: translate('Anzeigen'), hint: 'Enter', action: actions.openSingleView });
  }
  if (context.imageToolsShown) {
    entries.push({
      label: context.rulers ? translate('Lineale ausblenden') : translate('Lineale einblenden'),
      hint: 'Ctrl+R',
      action: actions.toggleRulers,
    });
    entries.push({
      label: context.guides
        ? translate('Hilfslinien ausblenden')
        : translate('Hilfslinien einblenden'),
      hint: 'Ctrl+H',
      action: actions.toggleGuides,
    });
    if (context.hasGuides) {
      entries.push({ label: translate('Hilfslinien löschen'), action: actions.clearGuides });
    }
    entries.push(null);
  }
  entries.push(
    { label: translate('In neuem Fenster öffnen'), action: actions.openInNewWindow },
    { label: translate('Im Dateimanager zeigen'), action: actions.reveal },
    { label: translate('Pfad kopieren'), action: actions.copyPath },
    null,
    { label: translate(closeLabel(context.openMode)), hint: 'Ctrl+W', action: actions.close },
  );
  return entries;
}

/** Margin between the menu box and the window's edges. */
export const menuMargin = 4;

/**
 * The box's top-left corner: at the pointer, pushed inside the window; a box larger than the
 * window sticks to the top-left margin.
 */
export function placeMenu(
  pointer: { x: number; y: number },
  box: { width: number; height: number },
  window: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.max(menuMargin, Math.min(pointer.x, window.width - box.width - menuMargin));
  const top = Math.max(menuMargin, Math.min(pointer.y, window.height - box.height - menuMargin));
  return { left, top };
}

/**
 * Runs a chosen entry once the click handling has finished, so that the menu is gone first;
 * a throw or a rejection ends in a status message with its text. Settles when the action has.
 */
export function runMenuAction(action: () => unknown): Promise<void> {
  return new Promise<void>((resolve) => {
    setTimeout(async () => {
      try {
        await action();
      } catch (error) {
        showMessage(errorText(error));
      }
      resolve();
    }, 0);
  });
}
