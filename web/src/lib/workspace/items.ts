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
import {
  createMediaItem,
  indexOfItem,
  workspace,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';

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

// The file information asked for ahead of an opening (`askFileInfosAhead`): its paths and the
// answer on its way.
let ahead: { paths: string[]; answer: Promise<unknown>; settle: () => void } | undefined;
// Settles once the answer ahead is merged into the opening's items, or dropped.
let aheadSettled: Promise<void> = Promise.resolve();

/**
 * Asks for the file information of paths about to be opened, while the opening still expands
 * them: the files the program starts on. The opening's first request, when it is for exactly
 * these paths, takes this answer instead of asking again; any other first request drops it. The
 * answer is then in when the page first draws the new items, rather than asked for after it.
 */
export function askFileInfosAhead(paths: string[]): void {
  if (paths.length === 0 || paths.length > fileInfoSlice) return;
  const answer = invoke<unknown>('files_info', { paths });
  answer.catch(() => {});
  let settle = () => {};
  aheadSettled = new Promise<void>((resolve) => (settle = resolve));
  ahead = { paths, answer, settle };
}

/**
 * Settles once the information asked for ahead is in the opening's items, or once the opening
 * asked for other paths; at once when none was asked for. An opening that fails before it
 * asks leaves it pending.
 */
export function answerAheadSettled(): Promise<void> {
  return aheadSettled;
}

function takeAnswerAhead(paths: string[]): typeof ahead {
  const taken = ahead;
  ahead = undefined;
  const same = taken?.paths.length === paths.length && taken.paths.every((p, i) => p === paths[i]);
  if (same) return taken;
  taken?.settle();
  return undefined;
}

function recordsOf(answer: unknown): FileInfo[] {
  return Array.isArray(answer) ? (answer as FileInfo[]) : [];
}

async function fileInfosOf(
  slice: string[],
  answer: Promise<unknown> = invoke<unknown>('files_info', { paths: slice }),
): Promise<FileInfo[]> {
  try {
    return recordsOf(await answer);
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
  const answerAhead = takeAnswerAhead(paths);
  if (answerAhead) {
    mergeFileInfos(await fileInfosOf(paths, answerAhead.answer));
    answerAhead.settle();
    return;
  }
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
 * Items created and put into the list in one task when opening. The first part fills any
 * window, so tiles show at once; the rest follows in larger parts with the page free to draw
 * and answer input in between (creating and listing 10,000 items at once holds the page for
 * longer than a user waits for a key to answer).
 */
export const firstPart = 400;
export const laterPart = 2000;

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// The opening still putting its later parts into the list; a further one waits for it, so
// that each opening's files stay together and in order.
let adding: Promise<void> | undefined;

/**
 * Opens the paths in this window: new files are appended, a file already open is reused, and
 * the item of the first path becomes active. New files are sorted in and then loaded. Unless
 * an earlier opening is still adding, the first part is in the list when this returns; the
 * promise settles when every path is.
 */
export function addItems(paths: string[]): Promise<void> {
  if (paths.length === 0) return Promise.resolve();
  if (adding) return adding.then(() => addItems(paths));
  const fresh = new Map<string, MediaItem>();
  const addedPaths: string[] = [];
  workspace.active = appendNew(paths.slice(0, firstPart), fresh, addedPaths);
  if (addedPaths.length > 0) applySort();
  if (paths.length <= firstPart) {
    loadAdded(addedPaths);
    return Promise.resolve();
  }
  // Its information is asked for once every part is in, never for the few paths asked ahead:
  // the wait for that answer ends with the first part.
  takeAnswerAhead(paths);
  adding = addLaterParts(paths, fresh, addedPaths).finally(() => {
    adding = undefined;
  });
  return adding;
}

async function addLaterParts(
  paths: string[],
  fresh: Map<string, MediaItem>,
  addedPaths: string[],
): Promise<void> {
  for (let at = firstPart; at < paths.length; at += laterPart) {
    await yieldToPage();
    appendNew(paths.slice(at, at + laterPart), fresh, addedPaths);
  }
  if (addedPaths.length > 0) applySort();
  loadAdded(addedPaths);
}

function loadAdded(addedPaths: string[]): void {
  if (addedPaths.length > 0) void loadFileInfos(addedPaths).then(applySort);
}

/**
 * Creates the items of the paths not yet open (nor earlier in this opening), appends them and
 * returns the index of the first path's item.
 */
function appendNew(
  paths: string[],
  fresh: Map<string, MediaItem>,
  addedPaths: string[],
): number {
  const open = openItemsByKey();
  const added: MediaItem[] = [];
  let first: MediaItem | undefined;
  for (const path of paths) {
    const key = pathKey(path);
    let item = open.get(key) ?? fresh.get(key);
    if (!item) {
      item = createMediaItem(path);
      fresh.set(key, item);
      added.push(item);
      addedPaths.push(path);
    }
    first ??= item;
  }
  appendItems(added);
  const firstNew = added.indexOf(first!);
  return firstNew >= 0 ? workspace.items.length - added.length + firstNew : indexOfItem(first!.id);
}
