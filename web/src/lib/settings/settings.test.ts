import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '$lib/host-bridge/host';
import {
  flushOnPageHide,
  flushPendingSave,
  observeSettings,
  resetPersistenceForTests,
  saveDelayMs,
} from '$lib/settings/persist-settings.svelte';
import {
  appSettings,
  defaultSettings,
  fetchSettings,
  resetSettingsForTests,
  settingsKeys,
  settingsLoaded,
  slideDelayMs,
} from '$lib/settings/settings.svelte';
import { resetThemeForTests, systemTheme } from '$lib/settings/theme.svelte';

vi.mock('$lib/host-bridge/host', () => ({
  invoke: vi.fn(),
  setTheme: vi.fn(() => Promise.resolve(null)),
}));

const invokeMock = vi.mocked(invoke);

function answerSettingsGet(answer: () => Promise<unknown>) {
  invokeMock.mockImplementation((command: string) =>
    command === 'settings_get' ? (answer() as Promise<never>) : Promise.resolve(null as never),
  );
}

function savedSettings(): unknown[] {
  return invokeMock.mock.calls
    .filter(([command]) => command === 'settings_set')
    .map(([, args]) => (args as { settings: unknown }).settings);
}

describe('fetchSettings', () => {
  beforeEach(() => {
    resetSettingsForTests();
    invokeMock.mockReset();
  });

  const cases: { stored: unknown; expected: Partial<typeof defaultSettings> }[] = [
    { stored: { lang: 'fr', openMode: 'grid' }, expected: { lang: 'en', openMode: 'tabs' } },
    { stored: { sortKey: 'Name' }, expected: { sortKey: '' } },
    { stored: { tileSize: '240' }, expected: { tileSize: 180 } },
    { stored: { tileSize: null, checker: 0 }, expected: { tileSize: 180, checker: true } },
    { stored: { slideSeconds: [3], theme: { dark: true } }, expected: { slideSeconds: 5 } },
    { stored: { volume: 5, tileSize: 96.5 }, expected: { volume: 5, tileSize: 96.5 } },
    {
      stored: { lang: 'de', theme: 'light', openMode: 'window', sortKey: 'size', sortAsc: false },
      expected: { lang: 'de', theme: 'light', openMode: 'window', sortKey: 'size', sortAsc: false },
    },
    { stored: ['de'], expected: { lang: 'en' } },
    { stored: 'de', expected: { lang: 'en' } },
    { stored: null, expected: { lang: 'en' } },
  ];

  it.each(cases)('accepts only valid members of $stored', async ({ stored, expected }) => {
    answerSettingsGet(() => Promise.resolve(stored));
    await fetchSettings();
    expect(appSettings).toEqual({ ...defaultSettings, ...expected });
    expect(settingsLoaded()).toBe(true);
  });

  it('ignores inherited members', async () => {
    answerSettingsGet(() => Promise.resolve(Object.create({ lang: 'de' })));
    await fetchSettings();
    expect(appSettings.lang).toBe('en');
  });

  it('keeps the defaults and counts as loaded when the call is rejected', async () => {
    answerSettingsGet(() => Promise.reject('APPDATA ist nicht gesetzt'));
    await fetchSettings();
    expect(appSettings).toEqual(defaultSettings);
    expect(settingsLoaded()).toBe(true);
  });
});

describe('slideDelayMs', () => {
  it.each([
    [0, 5000],
    [0.5, 5000],
    [null, 5000],
    ['abc', 5000],
    [Number.NaN, 5000],
    [1, 1000],
    [1.5, 1500],
    [4000, 3_600_000],
  ])('slideSeconds %s gives %s ms', (seconds, expected) => {
    expect(slideDelayMs(seconds)).toBe(expected);
  });
});

// The page runs `observeSettings` as an effect that re-runs after every change of what it reads;
// these tests run it themselves after each change.
describe('persistSettings', () => {
  let page: EventTarget & { visibilityState: DocumentVisibilityState };
  let win: EventTarget;
  let removeListeners: () => void;

  beforeEach(() => {
    vi.useFakeTimers();
    resetSettingsForTests();
    resetThemeForTests();
    resetPersistenceForTests();
    invokeMock.mockReset();
    invokeMock.mockImplementation(() => Promise.resolve(null as never));
    page = Object.assign(new EventTarget(), { visibilityState: 'visible' as const });
    win = new EventTarget();
    removeListeners = flushOnPageHide(page, win);
    observeSettings(); // the first run, when the page component is created
  });

  afterEach(() => {
    removeListeners();
    vi.useRealTimers();
  });

  function change(update: () => void) {
    update();
    observeSettings();
  }

  async function startUp(stored: unknown) {
    answerSettingsGet(() => Promise.resolve(stored));
    await fetchSettings();
    observeSettings();
  }

  it('writes nothing at start-up when the file holds only defaults', async () => {
    await startUp({ ...defaultSettings });
    vi.advanceTimersByTime(10 * saveDelayMs);
    expect(savedSettings()).toEqual([]);
  });

  it('writes the merged settings once, with exactly the 16 keys, when one differs', async () => {
    await startUp({ lang: 'de', extra: 'gone', tileSize: 'big' });
    vi.advanceTimersByTime(saveDelayMs - 1);
    expect(savedSettings()).toEqual([]);
    vi.advanceTimersByTime(1);
    const saved = savedSettings();
    expect(saved).toEqual([{ ...defaultSettings, lang: 'de' }]);
    expect(Object.keys(saved[0] as object)).toEqual(settingsKeys);
  });

  it('saves ten changes within 200 ms once, 250 ms after the last, as they end', async () => {
    await startUp({});
    for (let step = 1; step <= 10; step += 1) {
      change(() => (appSettings.tileSize = 180 + step * 8));
      if (step < 10) vi.advanceTimersByTime(20);
    }
    vi.advanceTimersByTime(saveDelayMs - 1);
    expect(savedSettings()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(savedSettings()).toEqual([{ ...defaultSettings, tileSize: 260 }]);
  });

  it('saves nothing for a change made before the stored settings arrived', () => {
    change(() => (appSettings.muted = false));
    vi.advanceTimersByTime(10 * saveDelayMs);
    expect(savedSettings()).toEqual([]);
  });

  it('ignores a rejected save and saves again at the next change', async () => {
    await startUp({});
    invokeMock.mockImplementation(() => Promise.reject('APPDATA ist nicht gesetzt'));
    change(() => (appSettings.rulers = true));
    vi.advanceTimersByTime(saveDelayMs);
    change(() => (appSettings.guides = false));
    vi.advanceTimersByTime(saveDelayMs);
    await Promise.resolve();
    expect(savedSettings()).toHaveLength(2);
    expect(savedSettings()[1]).toEqual({ ...defaultSettings, rulers: true, guides: false });
  });

  it('rewrites the settings when the system colours change under "system"', async () => {
    await startUp({});
    change(() => (systemTheme.dark = !systemTheme.dark));
    vi.advanceTimersByTime(saveDelayMs);
    expect(savedSettings()).toEqual([{ ...defaultSettings }]);

    change(() => (appSettings.theme = 'dark'));
    vi.advanceTimersByTime(saveDelayMs);
    invokeMock.mockClear();
    change(() => (systemTheme.dark = !systemTheme.dark));
    vi.advanceTimersByTime(saveDelayMs);
    expect(savedSettings()).toEqual([]);
  });

  it.each([
    ['the page becomes hidden', () => page.dispatchEvent(new Event('visibilitychange'))],
    ['the page is left', () => win.dispatchEvent(new Event('pagehide'))],
  ])('writes a waiting save at once when %s', async (_, hide) => {
    await startUp({});
    change(() => (appSettings.lang = 'de'));
    page.visibilityState = 'hidden';
    hide();
    expect(savedSettings()).toEqual([{ ...defaultSettings, lang: 'de' }]);
    vi.advanceTimersByTime(10 * saveDelayMs);
    expect(savedSettings()).toHaveLength(1);
  });

  it('writes nothing on hiding when no save is waiting', async () => {
    await startUp({});
    page.visibilityState = 'hidden';
    page.dispatchEvent(new Event('visibilitychange'));
    flushPendingSave();
    expect(savedSettings()).toEqual([]);
  });
});
