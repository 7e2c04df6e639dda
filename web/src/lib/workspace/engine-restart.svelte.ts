// The page survives its engine. The host keeps what the page shows, from the reports sent here
// on every change; when the engine's web process ends, it loads the page again and hands that
// back, and the start-up restores it instead of opening the start-up files (the files the
// display stopped on: stopped-files.ts). Page thread only.

import { reportWorkspace, type SavedWorkspace, type WorkspaceReport } from '$lib/host-bridge/host';
import { applySort } from '$lib/tabs-tiles-list/sorting';
import {
  appSettings,
  isOverviewMode,
  settingsChoices,
  type OpenMode,
} from '$lib/settings/settings.svelte';
import { loadFileInfos } from '$lib/workspace/items';
import { appendItems, openItemsInOrder } from '$lib/workspace/open-items';
import { pathKey } from '$lib/workspace/paths';
import {
  activeItem,
  createMediaItem,
  workspace,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';

/**
 * A list of up to this many items goes to the host with every change, as the active item and the
 * mode do; a longer one (a folder of thousands, still filling in) at most every
 * `listReportIntervalMs`.
 */
export const listReportedAtOnce = 1000;
export const listReportIntervalMs = 500;

// ---- restoring --------------------------------------------------------------------------------

function openModeOf(mode: string): OpenMode | undefined {
  return (settingsChoices.openMode as readonly string[]).includes(mode)
    ? (mode as OpenMode)
    : undefined;
}

/**
 * Shows the saved workspace: its items in their order, the same one active (an active path the
 * list had not caught up with joins at the end), the open mode and the overview's single view.
 * The page is empty here, right after the settings came in.
 */
export function restoreWorkspace(saved: SavedWorkspace): void {
  const mode = openModeOf(saved.openMode);
  if (mode) appSettings.openMode = mode;
  const paths: string[] = [];
  const keys = new Set<string>();
  for (const path of saved.active === null ? saved.items : [...saved.items, saved.active]) {
    const key = pathKey(path);
    if (path === '' || keys.has(key)) continue;
    keys.add(key);
    paths.push(path);
  }
  if (paths.length === 0) return;
  const items = paths.map(createMediaItem);
  appendItems(items);
  const activeKey = saved.active === null ? undefined : pathKey(saved.active);
  workspace.active = Math.max(
    0,
    items.findIndex((item) => pathKey(item.path) === activeKey),
  );
  workspace.viewing = saved.viewing && isOverviewMode(appSettings.openMode);
  void loadFileInfos(paths).then(applySort);
}

// ---- reporting --------------------------------------------------------------------------------

let reporting = $state(false);
let flushQueued = false;
let listTimer: ReturnType<typeof setTimeout> | undefined;
let sentList: MediaItem[] | undefined;
let sentCount = -1;
let listSentAt = -Infinity;
let lastSmallReport = '';

/** From now on every change of the workspace reaches the host (after the start-up filled it). */
export function startReporting(): void {
  reporting = true;
}

/** Must run during component initialisation. */
export function reportWorkspaceChanges(): void {
  $effect(() => {
    if (!reporting) return;
    // Every change of the list gives it a new array or a new length.
    void workspace.items;
    void workspace.items.length;
    void activeItem()?.path;
    void workspace.viewing;
    void appSettings.openMode;
    void appSettings.lang;
    workspaceChanged();
  });
}

/**
 * Reports the workspace once the current task is done, so that a change of several fields is one
 * report. The list goes along only when it changed, a long one no more often than every
 * `listReportIntervalMs`; a report that would say nothing new is not sent.
 */
export function workspaceChanged(): void {
  if (flushQueued) return;
  flushQueued = true;
  queueMicrotask(flushReport);
}

function flushReport(): void {
  flushQueued = false;
  const report: WorkspaceReport = {
    active: activeItem()?.path ?? null,
    openMode: appSettings.openMode,
    viewing: workspace.viewing,
    lang: appSettings.lang,
  };
  const small = JSON.stringify(report);
  const list = workspace.items;
  const listChanged = list !== sentList || list.length !== sentCount;
  if (listChanged) {
    const wait =
      list.length <= listReportedAtOnce ? 0 : listSentAt + listReportIntervalMs - Date.now();
    if (wait <= 0) {
      report.items = openItemsInOrder().map((item) => item.path);
      sentList = list;
      sentCount = list.length;
      listSentAt = Date.now();
    } else {
      listTimer ??= setTimeout(() => {
        listTimer = undefined;
        workspaceChanged();
      }, wait);
    }
  }
  if (report.items === undefined && small === lastSmallReport) return;
  lastSmallReport = small;
  // A refused report leaves the host with the one before; nothing on screen depends on it.
  reportWorkspace(report).catch(() => {});
}

/** Test hook: not reporting, nothing sent, as at page load. */
export function resetReportingForTests(): void {
  reporting = false;
  flushQueued = false;
  clearTimeout(listTimer);
  listTimer = undefined;
  sentList = undefined;
  sentCount = -1;
  listSentAt = -Infinity;
  lastSmallReport = '';
}
