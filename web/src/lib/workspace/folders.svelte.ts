// Stepping to the previous or next file, through the open items or through the supported files
// of the active item's folder, and the position ("3 / 12") shown for it. Folder lists come from
// the back end and are reused for a few seconds. Page thread only.

import { invoke } from '$lib/host-bridge/host';
import { loadFileInfos } from '$lib/workspace/items';
import { replaceItemAt } from '$lib/workspace/open-items';
import { parentFolder, pathKey, pathList } from '$lib/workspace/paths';
import { appSettings } from '$lib/settings/settings.svelte';
import {
  activeItem,
  createMediaItem,
  workspace,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';
import { SvelteMap } from 'svelte/reactivity';

/** Supported files of each folder, in natural order, keyed by the folder's `pathKey`. */
export const folderLists = new SvelteMap<string, string[]>();

/** When the last request for a folder was started, on the monotonic clock. */
const folderListTimes = new Map<string, number>();

/** A folder list younger than this is reused without asking again. */
export const folderListReuseMs = 3000;

export interface Position {
  /** From 1. */
  position: number;
  count: number;
}

function folderKey(path: string): string {
  return pathKey(parentFolder(path));
}

/** Where the path stands in a folder list, -1 when it is not in it. */
function indexInList(list: string[], path: string): number {
  const key = pathKey(path);
  return list.findIndex((entry) => pathKey(entry) === key);
}

/** The stored list of the path's folder, or an empty list; never asks the back end. */
export function cachedFolderList(path: string): string[] {
  return folderLists.get(folderKey(path)) ?? [];
}

/** The supported files of the path's folder; an unreadable folder counts as empty. */
export async function loadFolderList(path: string): Promise<string[]> {
  const key = folderKey(path);
  // performance.now, not the wall clock: a clock set back must not keep a list alive.
  const now = performance.now();
  const started = folderListTimes.get(key);
  const stored = folderLists.get(key);
  if (stored !== undefined && started !== undefined && now - started < folderListReuseMs) {
    return stored;
  }
  folderListTimes.set(key, now);
  let list: string[];
  try {
    list = pathList(await invoke<unknown>('folder_images', { path }));
  } catch {
    list = [];
  }
  folderLists.set(key, list);
  return list;
}

/** A window of its own that shows one file walks through that file's folder. */
export function isFolderNavigation(): boolean {
  const item = activeItem();
  return (
    appSettings.openMode === 'window' &&
    workspace.items.length <= 1 &&
    item !== undefined &&
    cachedFolderList(item.path).length > 1
  );
}

/**
 * Steps from the item to its neighbour in the folder list, wrapping around. An open neighbour
 * becomes active; otherwise the neighbour replaces the active item in place.
 */
export function stepInFolder(item: MediaItem, list: string[], direction: 1 | -1): void {
  const count = list.length;
  if (count === 0) return;
  const index = indexInList(list, item.path);
  const target = list[(index + direction + count) % count];
  const targetKey = pathKey(target);
  const open = workspace.items.findIndex((candidate) => pathKey(candidate.path) === targetKey);
  if (open >= 0) {
    workspace.active = open;
    return;
  }
  if (workspace.active < 0) return;
  replaceItemAt(workspace.active, createMediaItem(target));
  void loadFileInfos([target]);
}

/** Ctrl+Tab, slideshow, end of a medium: the folder in folder navigation, else the items. */
export function stepItem(direction: 1 | -1): void {
  const item = activeItem();
  if (!item) return;
  if (isFolderNavigation()) {
    stepInFolder(item, cachedFolderList(item.path), direction);
    return;
  }
  const count = workspace.items.length;
  if (count > 1) workspace.active = (workspace.active + direction + count) % count;
}

/** Arrow keys and the previous and next buttons: the folder when it holds several files. */
export async function navigate(direction: 1 | -1): Promise<void> {
  const item = activeItem();
  if (!item) return;
  const id = item.id;
  const list = await loadFolderList(item.path);
  const current = activeItem();
  if (current?.id !== id) return; // another item became active meanwhile
  if (list.length > 1) stepInFolder(current, list, direction);
  else stepItem(direction);
}

/** The active item's place in its cached folder list, when that holds several files. */
export function folderPosition(): Position | null {
  const item = activeItem();
  if (!item) return null;
  const list = cachedFolderList(item.path);
  if (list.length <= 1) return null;
  const index = indexInList(list, item.path);
  return index < 0 ? null : { position: index + 1, count: list.length };
}

/** The position that the slideshow and the end of a medium step through. */
export function itemPosition(): Position | null {
  if (!activeItem()) return null;
  if (isFolderNavigation()) return folderPosition();
  const count = workspace.items.length;
  return count > 1 ? { position: workspace.active + 1, count } : null;
}

/** Test hook: forget every folder list. */
export function resetFoldersForTests(): void {
  folderLists.clear();
  folderListTimes.clear();
}
