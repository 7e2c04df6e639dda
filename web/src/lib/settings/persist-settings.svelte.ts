// Keeps the theme painted and settings.json up to date. Installed once, while the page
// component is created, before the stored settings are fetched. Page thread only.

import { invoke } from '$lib/host-bridge/host';
import { settingsLoaded, settingsSnapshot, type Settings } from '$lib/settings/settings.svelte';
import { applyTheme, systemTheme } from '$lib/settings/theme.svelte';

/** Quiet time after the last change before the settings are written. */
export const saveDelayMs = 250;

let saveTimer: ReturnType<typeof setTimeout> | undefined;
let pendingSave: Settings | undefined;
let lastObserved = '';

function save(settings: Settings): void {
  // A failed write changes nothing on screen: the settings in memory stay in force.
  invoke('settings_set', { settings }).catch(() => {});
}

function scheduleSave(settings: Settings): void {
  clearTimeout(saveTimer);
  pendingSave = settings;
  saveTimer = setTimeout(flushPendingSave, saveDelayMs);
}

/** Writes a waiting save at once, so a change made just before the window closes is kept. */
export function flushPendingSave(): void {
  if (pendingSave === undefined) return;
  const settings = pendingSave;
  clearTimeout(saveTimer);
  saveTimer = undefined;
  pendingSave = undefined;
  save(settings);
}

/**
 * One run of the settings effect: repaints the theme and, once the stored settings are in,
 * restarts the wait before one save of all keys. It reads every key, and the system's colour
 * preference while the theme follows it, so the effect runs again whenever one of them changes.
 * A run that sees exactly what the previous run saw saves nothing, so loading a file that holds
 * only the values in memory never rewrites it.
 */
export function observeSettings(): void {
  const settings = settingsSnapshot();
  applyTheme();
  const followsSystem = settings.theme === 'system';
  const observed = JSON.stringify([settings, followsSystem && systemTheme.dark]);
  const changed = observed !== lastObserved;
  lastObserved = observed;
  if (changed && settingsLoaded()) scheduleSave(settings);
}

/** Flushes a waiting save when the page is hidden or left; returns the removal. */
export function flushOnPageHide(
  doc: Pick<Document, 'visibilityState' | 'addEventListener' | 'removeEventListener'>,
  win: Pick<Window, 'addEventListener' | 'removeEventListener'>,
): () => void {
  const onVisibility = () => {
    if (doc.visibilityState === 'hidden') flushPendingSave();
  };
  doc.addEventListener('visibilitychange', onVisibility);
  win.addEventListener('pagehide', flushPendingSave);
  return () => {
    doc.removeEventListener('visibilitychange', onVisibility);
    win.removeEventListener('pagehide', flushPendingSave);
  };
}

/** Must run during component initialisation. */
export function persistSettings(): void {
  $effect(observeSettings);
  $effect(() => flushOnPageHide(document, window));
}

/** Test hook: forget the last run, as at page load. */
export function resetPersistenceForTests(): void {
  clearTimeout(saveTimer);
  saveTimer = undefined;
  pendingSave = undefined;
  lastObserved = '';
}
