// The open files and the view flags of the page: one reactive record, `workspace`, that the
// components read and write directly, and the operations that keep its rules. Items are found
// by `id` or `pathKey`, never by an index remembered across a wait. Page thread only.

import { extensionOf, fileName } from '$lib/workspace/paths';

export type MediaKind = 'image' | 'audio' | 'video';

/** One open file: the back end's file information plus what the page learns itself. */
export interface MediaItem {
  /** Identity for the page's life: never reused, kept through sorting and moving. */
  id: number;
  path: string;
  name: string;
  /** Lower-case extension, "" when the name has none. */
  ext: string;
  kind: MediaKind;
  size: number;
  /** Milliseconds since 1970-01-01 UTC. */
  modified: number;
  width: number;
  height: number;
  /** Seconds, from the media elements; never from the file information. */
  duration: number;
  format: string;
  codec: string | null;
  /** Translated error text of the file information, null when none. */
  error: string | null;
  /** The file information has been merged. */
  loaded: boolean;
}

export interface Workspace {
  /** Display order: tabs, tiles, list rows, stepping order. */
  items: MediaItem[];
  /** Index of the active item; -1 exactly when `items` is empty. */
  active: number;
  /** Tiles and list: the single view is open over the overview. */
  viewing: boolean;
  /** Files are being dragged over the window. */
  dragging: boolean;
  fullscreen: boolean;
  /** Status-bar message, "" when none. */
  message: string;
}

function emptyWorkspace(): Workspace {
  return { items: [], active: -1, viewing: false, dragging: false, fullscreen: false, message: '' };
}

export const workspace: Workspace = $state(emptyWorkspace());

/** How long a status message stays. */
export const messageMs = 5000;

let nextItemId = 1;
let messageTimer: ReturnType<typeof setTimeout> | undefined;

function kindOf(ext: string): MediaKind {
  if (ext === 'mp3') return 'audio';
  if (ext === 'mp4' || ext === 'mov') return 'video';
  return 'image';
}

/**
 * A new, not yet loaded item for the path, with the next id. The item is reactive from the
 * start, so that an index of items can hold the very object the views read, and putting
 * thousands of them into the list does not wrap each one there. What never changes (id, path,
 * name, extension, kind) is fixed on it and read without the reactive bookkeeping: finding an
 * item by id or looking at every item's kind then costs no reactive state per item.
 */
export function createMediaItem(path: string): MediaItem {
  const name = fileName(path);
  const ext = extensionOf(name);
  const fixed = (value: unknown): PropertyDescriptor => ({ value, enumerable: true });
  const fields = Object.defineProperties(
    {},
    {
      id: fixed(nextItemId++),
      path: fixed(path),
      name: fixed(name),
      ext: fixed(ext),
      kind: fixed(kindOf(ext)),
    },
  );
  const item: MediaItem = $state(
    Object.assign(fields, {
      size: 0,
      modified: 0,
      width: 0,
      height: 0,
      duration: 0,
      format: '',
      codec: null,
      error: null,
      loaded: false,
    }) as MediaItem,
  );
  return item;
}

export function activeItem(): MediaItem | undefined {
  return workspace.active < 0 ? undefined : workspace.items[workspace.active];
}

export function indexOfItem(id: number): number {
  return workspace.items.findIndex((item) => item.id === id);
}

/** Activates the index, clamped to the list; nothing when the list is empty. */
export function selectItem(index: number): void {
  const count = workspace.items.length;
  if (count === 0) return;
  workspace.active = Math.min(Math.max(Math.trunc(index), 0), count - 1);
}

/** Removes the item at the index; closing the active item activates the one taking its place. */
export function closeItem(index: number): void {
  if (!Number.isInteger(index) || index < 0 || index >= workspace.items.length) return;
  workspace.items.splice(index, 1);
  if (workspace.items.length === 0) {
    workspace.active = -1;
    workspace.viewing = false;
    return;
  }
  if (workspace.active > index || workspace.active >= workspace.items.length) {
    workspace.active -= 1;
  }
}

/** Stores what a media element learned about an item that is still open. */
export function applyMediaMetadata(
  id: number,
  width: number,
  height: number,
  duration: number,
): void {
  const item = workspace.items.find((candidate) => candidate.id === id);
  if (!item) return;
  if (width !== 0 && height !== 0) {
    item.width = width;
    item.height = height;
  }
  if (duration !== 0 && Number.isFinite(duration)) item.duration = duration;
}

/** Shows a status-bar message for five seconds from now. */
export function showMessage(text: string): void {
  workspace.message = text;
  clearTimeout(messageTimer);
  messageTimer = setTimeout(() => {
    messageTimer = undefined;
    workspace.message = '';
  }, messageMs);
}

/** Test hook: back to the empty workspace of page load (ids keep counting). */
export function resetWorkspaceForTests(): void {
  clearTimeout(messageTimer);
  Object.assign(workspace, emptyWorkspace());
}
