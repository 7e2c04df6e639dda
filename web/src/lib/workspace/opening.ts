// Every way of opening files ends in `openPaths`: the dialogs, drops, the clipboard, the paths
// this process was started with and those handed over by a second launch. The page never looks
// at the file system: the back end expands folders and drops unsupported files.

import { errorText } from '$lib/host-bridge/error-text';
import {
  ask,
  invoke,
  openDialog,
  type DialogFilter,
  type DragDropEvent,
} from '$lib/host-bridge/host';
import { loadFolderList } from '$lib/workspace/folders.svelte';
import { twoDigits } from '$lib/texts/format';
import { addItems, loadFileInfos } from '$lib/workspace/items';
import { pathList } from '$lib/workspace/paths';
import { appSettings } from '$lib/settings/settings.svelte';
import { translate } from '$lib/texts/translate';
import { createMediaItem, showMessage, workspace } from '$lib/workspace/workspace.svelte';

export const productTitle = 'Tarqel Halvenmoor';

export const imageExtensions = ['png', 'jpg', 'jpeg', 'bmp', 'gif', 'tif', 'tiff'];
export const mediaExtensions = ['mp3', 'mp4', 'mov'];

/** In the mode "window", more new windows than this need the user's yes. */
export const windowsWithoutAsking = 8;

/** Filters of the open-files dialog, named in the current language. */
export function dialogFilters(): DialogFilter[] {
  return [
    {
      name: translate('Alle unterstützten Dateien'),
      extensions: [...imageExtensions, ...mediaExtensions],
    },
    { name: translate('Bilder'), extensions: [...imageExtensions] },
    { name: translate('Audio und Video'), extensions: [...mediaExtensions] },
  ];
}

function showNothingFound(): void {
  showMessage(translate('Keine unterstützten Dateien gefunden.'));
}

async function expandPaths(paths: string[]): Promise<string[]> {
  return pathList(await invoke<unknown>('expand_paths', { paths }));
}

/** Opens the paths as the open mode says; failures end in one status message. */
export async function openPaths(paths: string[]): Promise<void> {
  if (paths.length === 0) return;
  try {
    if (appSettings.openMode === 'window') {
      await openPathsInWindows(paths);
      return;
    }
    const files = await expandPaths(paths);
    if (files.length === 0) {
      showNothingFound();
      return;
    }
    const adding = addItems(files);
    workspace.viewing = false;
    await adding;
  } catch (error) {
    showMessage(errorText(error));
  }
}

/**
 * The mode "window": an empty window shows the first file itself, every further path goes to a
 * new process (a folder as the folder, so that process steps through it). Rejections propagate
 * to `openPaths`.
 */
export async function openPathsInWindows(paths: string[]): Promise<void> {
  const opened: string[] = [];
  let firstFile: string | undefined;
  for (const path of paths) {
    const files = await expandPaths([path]);
    if (files.length === 0) continue;
    opened.push(path);
    firstFile ??= files[0];
  }
  if (firstFile === undefined) {
    showNothingFound();
    return;
  }
  let remaining = opened;
  if (workspace.items.length === 0) {
    await openSingle(firstFile);
    remaining = opened.slice(1);
  }
  if (remaining.length === 0) return;
  if (remaining.length > windowsWithoutAsking) {
    const question = translate('{n} neue Fenster öffnen?', { n: remaining.length });
    const yes = await ask(question, { title: productTitle, kind: 'warning' });
    if (yes !== true) return;
  }
  await openInNewInstances(remaining);
}

/** Replaces the whole list by one item for the path and waits for its folder list. */
export async function openSingle(path: string): Promise<void> {
  workspace.items = [createMediaItem(path)];
  workspace.active = 0;
  void loadFileInfos([path]);
  await loadFolderList(path);
}

/** Starts one new process of the program per path. */
export async function openInNewInstances(paths: string[]): Promise<void> {
  try {
    await invoke('open_in_new_instance', { paths });
  } catch (error) {
    showMessage(errorText(error));
  }
}

/** Name of a pasted picture: "Zwischenablage 2026-03-02 06.05.09", the word translated. */
export function pastedImageName(now: Date): string {
  const date = `${now.getFullYear()}-${twoDigits(now.getMonth() + 1)}-${twoDigits(now.getDate())}`;
  const time = [now.getHours(), now.getMinutes(), now.getSeconds()].map(twoDigits).join('.');
  return `${translate('Zwischenablage')} ${date} ${time}`;
}

export async function pasteFromClipboard(): Promise<void> {
  try {
    const answer = await invoke<unknown>('clipboard_paste', { name: pastedImageName(new Date()) });
    const paths = pathList(answer);
    if (paths.length === 0) {
      showMessage(translate('Die Zwischenablage enthält weder ein Bild noch Dateien.'));
      return;
    }
    await openPaths(paths);
  } catch (error) {
    showMessage(errorText(error));
  }
}

async function chosenPaths(options: Parameters<typeof openDialog>[0]): Promise<string[]> {
  let chosen: unknown;
  try {
    chosen = await openDialog(options);
  } catch {
    return []; // a failing dialog is as good as a cancelled one
  }
  if (typeof chosen === 'string') return [chosen];
  return pathList(chosen);
}

export async function openFilesDialog(): Promise<void> {
  const paths = await chosenPaths({ multiple: true, filters: dialogFilters() });
  if (paths.length > 0) await openPaths(paths);
}

export async function openFolderDialog(): Promise<void> {
  const paths = await chosenPaths({ directory: true });
  if (paths.length > 0) await openPaths([paths[0]]);
}

/** The window's drag-and-drop events: the overlay while dragging, a drop opens its paths. */
export function handleDragDrop(event: DragDropEvent): void {
  if (event.type === 'enter' || event.type === 'over') {
    workspace.dragging = true;
    return;
  }
  workspace.dragging = false;
  if (event.type === 'drop' && event.paths.length > 0) void openPaths([...event.paths]);
}
