// The page's one way to the host. Components never touch window.webkit or
// injected globals; they call these typed functions.
//
// Commands go to the message handler "hmr" as {cmd, args}; host operations
// (windows, dialogs, opener, application) to "hmrhost" as {op, args}. Both
// answer with the JSON text of {ok: value} or {err: "text"}, so a rejection is
// always a plain string and records keep the order of their fields.

import { errorText } from '$lib/host-bridge/error-text';

type Reply = { ok: unknown } | { err: string };

interface MessageHandler {
  postMessage(message: unknown): Promise<string>;
}

interface HostGlobals {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  __HMR_MEDIA_BASE?: string;
  __HMR_RESTORE?: unknown;
  __hmrEmit?: (name: string, payloadJson: string) => void;
}

const globals = globalThis as unknown as HostGlobals;

async function post(handler: string, message: unknown): Promise<unknown> {
  const target = globals.webkit?.messageHandlers?.[handler];
  if (!target) throw 'Host bridge not available';
  let reply: Reply;
  try {
    reply = JSON.parse(await target.postMessage(message)) as Reply;
  } catch (e) {
    throw errorText(e);
  }
  if (reply && typeof reply === 'object' && 'err' in reply) throw reply.err;
  return (reply as { ok: unknown }).ok;
}

/** Calls a program command; rejects with the back end's error text. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return post('hmr', { cmd, args }) as Promise<T>;
}

function hostOp<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
  return post('hmrhost', { op, args }) as Promise<T>;
}

// ---- events -------------------------------------------------------------

type Listener = (payload: unknown) => void;
const listeners = new Map<string, Set<Listener>>();

// The host calls this for every event it sends to this web view.
globals.__hmrEmit = (name: string, payloadJson: string) => {
  const set = listeners.get(name);
  if (!set) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    return;
  }
  for (const listener of [...set]) {
    try {
      listener(payload);
    } catch (e) {
      console.error(e);
    }
  }
};

export type UnlistenFn = () => void;

/** Subscribes to a back-end event; the returned function unsubscribes. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const listener = handler as Listener;
  set.add(listener);
  return () => {
    set.delete(listener);
  };
}

// ---- drag and drop ----------------------------------------------------------

export type DragDropEvent =
  | { type: 'enter'; paths: string[] }
  | { type: 'over' }
  | { type: 'drop'; paths: string[] }
  | { type: 'leave' };

/** Drag-and-drop of files onto the window, with real paths from the host. */
export function onDragDrop(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
  return listen<DragDropEvent>('hmr://drag-drop', handler);
}

// ---- window, dialogs, opener, application -----------------------------------

export type WindowTheme = 'light' | 'dark' | null;

export const setTitle = (title: string) => hostOp<null>('window.set_title', { title });
export const setTheme = (theme: WindowTheme) => hostOp<null>('window.set_theme', { theme });
export const isFullscreen = () => hostOp<boolean>('window.is_fullscreen');
export const setFullscreen = (fullscreen: boolean) =>
  hostOp<null>('window.set_fullscreen', { fullscreen });

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
}
/** The open dialog: the chosen paths, or null when cancelled. */
export const openDialog = (options: OpenDialogOptions) =>
  hostOp<string[] | null>('dialog.open', { ...options });

export interface AskOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  okLabel?: string;
  cancelLabel?: string;
}
/** A Yes/No message box: true when the user chose the first button. */
export const ask = (message: string, options: AskOptions = {}) =>
  hostOp<boolean>('dialog.ask', { message, ...options });

export const revealItemInDir = (path: string) => hostOp<null>('opener.reveal', { path });
export const getVersion = () => hostOp<string>('app.version');

// ---- the engine's restarts ---------------------------------------------------

/**
 * What the page shows, for the host to hand back should the engine's web process end. The list
 * is left out while it is the one sent last.
 */
export interface WorkspaceReport {
  items?: string[];
  /** The active item's path. */
  active: string | null;
  openMode: string;
  viewing: boolean;
  lang: string;
}
export const reportWorkspace = (report: WorkspaceReport) =>
  hostOp<null>('window.report_workspace', { ...report });

/** Has the engine give back what it keeps of pictures the page let go of: true once it did. */
export const releaseEngineMemory = () => hostOp<boolean>('window.release_memory');

/** The workspace as last reported, handed back after the engine's web process ended. */
export interface SavedWorkspace {
  items: string[];
  active: string | null;
  openMode: string;
  viewing: boolean;
}
export interface EngineRestart {
  /** The page was loaded again because its web process ended. */
  restarted: boolean;
  /** What to show instead of the usual start-up; null: start as at launch. */
  workspace: SavedWorkspace | null;
  /** Files that were on screen at two ends: they are not handed to the engine again. */
  stopped: string[];
}

const stringsOf = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : [];

function savedWorkspace(value: unknown): SavedWorkspace | null {
  if (!value || typeof value !== 'object') return null;
  const saved = value as Record<string, unknown>;
  return {
    items: stringsOf(saved.items),
    active: typeof saved.active === 'string' ? saved.active : null,
    openMode: typeof saved.openMode === 'string' ? saved.openMode : '',
    viewing: saved.viewing === true,
  };
}

/** What the host gave this load of the page after an end of its engine; null at launch. */
export function engineRestart(): EngineRestart | null {
  const given = globals.__HMR_RESTORE;
  if (!given || typeof given !== 'object') return null;
  const state = given as Record<string, unknown>;
  return {
    restarted: state.restarted === true,
    workspace: savedWorkspace(state.workspace),
    stopped: stringsOf(state.stopped),
  };
}

/** Base of every media URL: the loopback media server with its token. */
export function mediaBase(): string {
  return globals.__HMR_MEDIA_BASE ?? '';
}
