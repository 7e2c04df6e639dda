import { render } from 'svelte/server';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { getVersion } from '$lib/host-bridge/host';
import { secondsFieldValue } from '$lib/menus-and-dialogs/settings-dialog';
import SettingsDialog from '$lib/menus-and-dialogs/SettingsDialog.svelte';
import { appSettings, resetSettingsForTests, slideDelayMs } from '$lib/settings/settings.svelte';

vi.mock('$lib/host-bridge/host', () => ({
  getVersion: vi.fn(),
  setTheme: vi.fn(),
  invoke: vi.fn(),
}));

const html = () => render(SettingsDialog, { props: { onclose: () => {} } }).body;
const text = () =>
  html()
    .replace(/<!--[^>]*-->/g, '')
    .replace(/<[^>]+>/g, ' ')
    .replace(/\s+/g, ' ');

beforeEach(() => {
  resetSettingsForTests();
  vi.mocked(getVersion).mockReset();
  vi.mocked(getVersion).mockResolvedValue('1.2.0');
  appSettings.lang = 'de';
});

describe('SettingsDialog', () => {
  it('shows the groups in order with the current mode chosen', () => {
    appSettings.openMode = 'tiles';
    const body = html();
    const order = ['Öffnen als', 'Neue Instanz', 'Kacheln', 'Darstellung', 'Wiedergabe'];
    const positions = order.map((label) => body.indexOf(label));
    expect(positions.every((position) => position >= 0)).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
    expect(body).toMatch(/class="mode-option active"[^]*?value="tiles"/);
    expect(body.match(/mode-option active/g)).toHaveLength(1);
    expect(body).toMatch(/<input[^>]*value="tiles"[^>]*checked/);
    expect(body).toContain('role="dialog"');
    expect(body).toContain('aria-label="Einstellungen"');
    expect(body).toContain('title="Schliessen (Esc)"');
  });

  it('reads the version line with two blanks before the host has answered', () => {
    expect(html()).toContain(
      'Tarqel Halvenmoor  · PNG · JPG · BMP · GIF · TIF · MP3 · MP4 · MOV',
    );
  });

  it('speaks English except for the language names and the version line', () => {
    appSettings.lang = 'en';
    appSettings.theme = 'system';
    const shown = text();
    for (const label of [
      'Settings',
      'Open as',
      'New instance',
      'Every file opens in its own program window.',
      'Appearance',
      'Theme',
      'Same as system',
      'Language',
      'Show transparency as checkerboard',
      'Playback',
      'Slideshow',
      'seconds per image',
      'Go to the next file when audio or video ends',
    ]) {
      expect(shown).toContain(label);
    }
    expect(shown).toContain('Deutsch');
    expect(shown).toContain('English');
    expect(html()).toContain('Tarqel Halvenmoor  · PNG');
    expect(html()).toMatch(/<option value="system"[^>]*selected/);
  });

  it('shows an emptied seconds field empty', () => {
    appSettings.slideSeconds = null;
    expect(html()).toMatch(/class="seconds"[^>]*value=""/);
  });
});

describe('secondsFieldValue', () => {
  it.each([
    { typed: '', stored: null, delay: 5000 },
    { typed: '0', stored: 0, delay: 5000 },
    { typed: '5000', stored: 5000, delay: 3_600_000 },
    { typed: '1.5', stored: 1.5, delay: 1500 },
    { typed: '12', stored: 12, delay: 12_000 },
  ])('"$typed" is stored as $stored', ({ typed, stored, delay }) => {
    expect(secondsFieldValue(typed)).toBe(stored);
    expect(slideDelayMs(secondsFieldValue(typed))).toBe(delay);
  });
});
