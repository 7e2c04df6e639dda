// Colour themes: two palettes written as CSS custom properties on the root element, which every
// style of the page refers to. "system" follows the engine's prefers-color-scheme, which the host
// keeps in step with the desktop; an explicit theme is also passed to the host window's frame.
// Page thread only.

import { setTheme, type WindowTheme } from '$lib/host-bridge/host';
import { appSettings, type ThemeChoice } from '$lib/settings/settings.svelte';

export const paletteVariables = [
  'bg',
  'bg2',
  'bg3',
  'line',
  'text',
  'muted',
  'accent',
  'sel',
  'hover',
  'stage',
  'chk1',
  'chk2',
  'err',
  'guide',
] as const;

export type Palette = Record<(typeof paletteVariables)[number], string>;

export const palettes: { dark: Palette; light: Palette } = {
  dark: {
    bg: '#1e1f22',
    bg2: '#26282c',
    bg3: '#2f3136',
    line: '#3a3d43',
    text: '#d8dadf',
    muted: '#8a8f98',
    accent: '#3d8bfd',
    sel: '#24406b',
    hover: '#2a2c31',
    stage: '#161719',
    chk1: '#2a2b2e',
    chk2: '#3a3b3f',
    err: '#e5534b',
    guide: '#3fd3ee',
  },
  light: {
    bg: '#ffffff',
    bg2: '#f3f4f6',
    bg3: '#e7e9ed',
    line: '#d4d7dd',
    text: '#1f2328',
    muted: '#6b7280',
    accent: '#2563eb',
    sel: '#dbe6fd',
    hover: '#eceef1',
    stage: '#e8eaed',
    chk1: '#ffffff',
    chk2: '#dfe2e6',
    err: '#cf222e',
    guide: '#00a6c8',
  },
};

const darkQuery = '(prefers-color-scheme: dark)';

/** The engine's colour-scheme preference, kept up to date. */
export const systemTheme = $state({ dark: false });

if (typeof globalThis.matchMedia === 'function') {
  const query = globalThis.matchMedia(darkQuery);
  systemTheme.dark = query.matches;
  query.addEventListener('change', (event) => {
    systemTheme.dark = event.matches;
  });
}

/** The `theme` last passed to the host window; none before the first `applyTheme`. */
let lastHostTheme: ThemeChoice | '' = '';

export function isDarkTheme(): boolean {
  return appSettings.theme === 'dark' || (appSettings.theme === 'system' && systemTheme.dark);
}

/** The part of an element `applyTheme` writes to. */
export interface ThemeTarget {
  style: { setProperty(name: string, value: string): void; colorScheme: string };
}

/** Paints the page in the current theme; tells the host only when the setting changed. */
export function applyTheme(
  root: ThemeTarget | undefined = globalThis.document?.documentElement,
): void {
  const dark = isDarkTheme();
  if (root) {
    const palette = dark ? palettes.dark : palettes.light;
    for (const name of paletteVariables) root.style.setProperty(`--${name}`, palette[name]);
    root.style.colorScheme = dark ? 'dark' : 'light';
  }
  const theme = appSettings.theme;
  if (theme !== lastHostTheme) {
    lastHostTheme = theme;
    const windowTheme: WindowTheme = theme === 'system' ? null : theme;
    setTheme(windowTheme).catch(() => {
      // The frame keeps its theme; the page itself is already painted.
    });
  }
}

/** Test hook: forget what the host was told. */
export function resetThemeForTests(): void {
  lastHostTheme = '';
}
