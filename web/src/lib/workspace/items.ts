// Adding files to the workspace and completing them from the back end's file information.
// Both may overlap with anything the user does meanwhile, so every merge looks items up by
// `pathKey` in the list of the moment the answer arrives (through the index of open items, so
// a slice costs its own records, not the whole list).

import { errorText } from '$lib/host-bridge/error-text';
import { invoke } from '$lib/host-bridge/host';
import { appendItems, openItemByKey, openItemsByKey } from '$lib/workspace/open-items';
import { pathKey } from '$lib/workspace/paths';
import { applySort } from '$lib/tabs-tiles-list/sorting';
import { translate } from '$lib/texts/translate';
import { createMediaItem, workspace, type MediaItem } from '$lib/workspace/workspace.svelte';

/** What `files_info` answers for one path. */
export interface FileInfo {
  path: string;
  size: number;
  modified: number;
  width: number;
  height: number;
  format: string;
  codec: string | null;
  error: string | null;
}

/** Paths per `files_info` request. */
export const fileInfoSlice = 64;

function fallbackRecord(path: string, error: string): FileInfo {
  return { path, size: 0, modified: 0, width: 0, height: 0, format: '', codec: null, error };
}

function mergeFileInfos(records: FileInfo[]): void {
  for (const record of records) {
    if (typeof record?.path !== 'string') continue;
    const item = openItemByKey(pathKey(record.path));
    if (!item) continue; // closed or replaced meanwhile
    item.size = record.size;
    item.modified = record.modified;
    item.width = record.width;
    item.height = record.height;
    item.format = record.format;
    item.codec = record.codec;
    item.error = record.error ? translate(record.error) : null;
    item.loaded = true;
  }
}

/**
 * Requests in flight at once. The back end answers each on a thread of its own, so a folder of
 * thousands of files fills in several times faster than one slice after another would.
 */
export const fileInfoRequestsAtOnce = 4;

async function fileInfosOf(slice: string[]): Promise<FileInfo[]> {
  try {
    const answer = await invoke<FileInfo[]>('files_info', { paths: slice });
    return Array.isArray(answer) ? answer : [];
  } catch (error) {
    const text = errorText(error);
    return slice.map((path) => fallbackRecord(path, text));
  }
}

/**
 * Loads the file information of the paths, 64 at a time and a few slices at once, in order,
 * merging each answer as soon as it arrives.
 */
export async function loadFileInfos(paths: string[]): Promise<void> {
  let next = 0;
  async function loadSlices(): Promise<void> {
    while (next < paths.length) {
      const slice = paths.slice(next, next + fileInfoSlice);
      next += fileInfoSlice;
      mergeFileInfos(await fileInfosOf(slice));
    }
  }
  const lanes = Math.min(fileInfoRequestsAtOnce, Math.ceil(paths.length / fileInfoSlice));
  await Promise.all(Array.from({ length: lanes }, loadSlices));
}

/**
 * Opens the paths in this window: new files are appended, a file already open is reused, and
 * the item of the first path becomes active. New files are sorted in and then loaded.
 */
export function addItems(paths: string[]): void {
  if (paths.length === 0) return;
  const open = openItemsByKey();
  const fresh = new Map<string, MediaItem>();
  const added: MediaItem[] = [];
  const addedPaths: string[] = [];
  let shown: MediaItem | undefined;
  for (const path of paths) {
    const key = pathKey(path);
    let item = open.get(key) ?? fresh.get(key);
    if (!item) {
      item = createMediaItem(path);
      fresh.set(key, item);
      added.push(item);
      addedPaths.push(path);
    }
    shown ??= item;
  }
  appendItems(added);
  const shownId = shown!.id;
  const shownNew = added.indexOf(shown!);
  workspace.active =
    shownNew >= 0
      ? workspace.items.length - added.length + shownNew
      : workspace.items.findIndex((item) => item.id === shownId);
  if (added.length === 0) return;
  applySort();
  void loadFileInfos(addedPaths).then(applySort);
}
