import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setTheme } from '$lib/host-bridge/host';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import {
  applyTheme,
  isDarkTheme,
  palettes,
  resetThemeForTests,
  systemTheme,
} from '$lib/settings/theme.svelte';

vi.mock('$lib/host-bridge/host', () => ({ setTheme: vi.fn(() => Promise.resolve(null)) }));
const setThemeMock = vi.mocked(setTheme);

function fakeRoot() {
  const properties = new Map<string, string>();
  return {
    properties,
    style: {
      setProperty: (name: string, value: string) => properties.set(name, value),
      colorScheme: '',
    },
  };
}

beforeEach(() => {
  resetSettingsForTests();
  resetThemeForTests();
  setThemeMock.mockClear();
  systemTheme.dark = true;
});

describe('applyTheme', () => {
  it('writes all 14 variables and the colour scheme of the chosen palette', () => {
    const root = fakeRoot();
    appSettings.theme = 'light';
    applyTheme(root);
    expect(Object.fromEntries(root.properties)).toEqual(
      Object.fromEntries(
        Object.entries(palettes.light).map(([name, value]) => [`--${name}`, value]),
      ),
    );
    expect(root.properties.size).toBe(14);
    expect(root.style.colorScheme).toBe('light');
  });

  it('tells the host to follow the system on the first run', () => {
    applyTheme(fakeRoot());
    expect(setThemeMock.mock.calls).toEqual([[null]]);
  });

  it('repaints on a system change under "system" without calling the host again', () => {
    const root = fakeRoot();
    applyTheme(root);
    expect(root.properties.get('--bg')).toBe(palettes.dark.bg);
    systemTheme.dark = false;
    applyTheme(root);
    expect(root.properties.get('--bg')).toBe(palettes.light.bg);
    expect(root.style.colorScheme).toBe('light');
    expect(setThemeMock).toHaveBeenCalledTimes(1);
  });

  it('from "system" to "dark" under a dark system: no colour changes, the host hears', () => {
    const root = fakeRoot();
    applyTheme(root);
    const before = new Map(root.properties);
    appSettings.theme = 'dark';
    applyTheme(root);
    expect(root.properties).toEqual(before);
    expect(setThemeMock.mock.calls).toEqual([[null], ['dark']]);
  });

  it('ignores a failing host call', async () => {
    setThemeMock.mockRejectedValueOnce('no window');
    expect(() => applyTheme(fakeRoot())).not.toThrow();
    await Promise.resolve();
  });
});

describe('isDarkTheme', () => {
  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['system', true, true],
    ['system', false, false],
  ] as const)('theme %s with the system dark %s gives %s', (theme, systemDark, expected) => {
    appSettings.theme = theme;
    systemTheme.dark = systemDark;
    expect(isDarkTheme()).toBe(expected);
  });
});
