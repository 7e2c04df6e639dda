// The page's settings: one reactive record, `appSettings`, read and written directly by the
// components, filled once from the back end at start-up. Saving: persist-settings.svelte.ts.
// Page thread only.

import { invoke } from '$lib/host-bridge/host';

export type Language = 'de' | 'en';
export type ThemeChoice = 'light' | 'dark' | 'system';
export type OpenMode = 'window' | 'tabs' | 'tiles' | 'list';
export type SortKey =
  '' | 'name' | 'format' | 'pixels' | 'duration' | 'size' | 'modified' | 'folder';

/** The object kept in settings.json, written whole by the page. */
export interface Settings {
  lang: Language;
  theme: ThemeChoice;
  openMode: OpenMode;
  tileSize: number;
  checker: boolean;
  upscale: boolean;
  muted: boolean;
  volume: number;
  rulers: boolean;
  guides: boolean;
  splash: boolean;
  slideshow: boolean;
  /** The settings dialog stores null for an empty field; `slideDelayMs` copes. */
  slideSeconds: number | null;
  autoNext: boolean;
  sortKey: SortKey;
  sortAsc: boolean;
}

/** The defaults, in the order in which the keys are read and written. */
export const defaultSettings: Readonly<Settings> = Object.freeze({
  lang: 'en',
  theme: 'system',
  openMode: 'tabs',
  tileSize: 180,
  checker: true,
  upscale: false,
  muted: true,
  volume: 1,
  rulers: false,
  guides: true,
  splash: true,
  slideshow: false,
  slideSeconds: 5,
  autoNext: false,
  sortKey: '',
  sortAsc: true,
});

export const settingsKeys = Object.keys(defaultSettings) as (keyof Settings)[];

/** Allowed values of the keys that have a fixed choice (compared exactly, case included). */
export const settingsChoices = {
  lang: ['de', 'en'],
  theme: ['light', 'dark', 'system'],
  openMode: ['window', 'tabs', 'tiles', 'list'],
  sortKey: ['', 'name', 'format', 'pixels', 'duration', 'size', 'modified', 'folder'],
} as const satisfies Partial<Record<keyof Settings, readonly string[]>>;

export const appSettings: Settings = $state({ ...defaultSettings });

// Deliberately not reactive: the save effect must not run again merely because loading
// finished, or a file that holds only defaults would be rewritten at every start.
let loaded = false;

/** False until the first `fetchSettings` has finished, with or without success. */
export function settingsLoaded(): boolean {
  return loaded;
}

/** Whether a stored value may replace the key's current value. */
function acceptable(key: keyof Settings, value: unknown): boolean {
  if (value === null || typeof value !== typeof defaultSettings[key]) return false;
  const choices: readonly string[] | undefined = (
    settingsChoices as Partial<Record<keyof Settings, readonly string[]>>
  )[key];
  return choices === undefined || choices.includes(value as string);
}

/** A plain copy of all keys, in their fixed order. */
export function settingsSnapshot(): Settings {
  const copy = {} as Record<keyof Settings, unknown>;
  for (const key of settingsKeys) copy[key] = appSettings[key];
  return copy as unknown as Settings;
}

/**
 * Loads the stored settings, or takes the answer of a `settings_get` already sent; keeps the
 * current value of every key it cannot accept.
 */
export async function fetchSettings(
  answer: Promise<unknown> = invoke<unknown>('settings_get'),
): Promise<void> {
  try {
    const stored = await answer;
    if (stored !== null && typeof stored === 'object' && !Array.isArray(stored)) {
      const record = stored as Record<string, unknown>;
      const target = appSettings as unknown as Record<string, unknown>;
      for (const key of settingsKeys) {
        if (!Object.hasOwn(record, key)) continue;
        if (acceptable(key, record[key])) target[key] = record[key];
      }
    }
  } catch {
    // No stored settings: the defaults stay and the page works normally.
  }
  loaded = true;
}

/** The modes "tiles" and "list": an overview, over which the single view opens on request. */
export function isOverviewMode(mode: OpenMode): boolean {
  return mode === 'tiles' || mode === 'list';
}

/** The slideshow's delay: `slideSeconds` within 1 .. 3600 s, else 5 s; fractions stay. */
export function slideDelayMs(seconds: unknown = appSettings.slideSeconds): number {
  const value = Number(seconds);
  return Number.isFinite(value) && value >= 1 ? Math.min(value, 3600) * 1000 : 5000;
}

/** Test hook: back to the state at script load. */
export function resetSettingsForTests(): void {
  Object.assign(appSettings, defaultSettings);
  loaded = false;
}
