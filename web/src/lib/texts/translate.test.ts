import { afterEach, describe, expect, it } from 'vitest';
import { englishTexts } from '$lib/texts/english-texts';
import { formatDate, formatDuration, formatLabel, formatSize } from '$lib/texts/format';
import { appSettings } from '$lib/settings/settings.svelte';
import { translate, uiLocale, type TextParams } from '$lib/texts/translate';

afterEach(() => {
  appSettings.lang = 'en';
});

describe('translate', () => {
  const cases: { lang: 'de' | 'en'; text: string; params?: TextParams; expected: string }[] = [
    { lang: 'de', text: 'Tab schliessen', expected: 'Tab schliessen' },
    { lang: 'en', text: 'Tab schliessen', expected: 'Close tab' },
    {
      lang: 'de',
      text: '{n} neue Fenster öffnen?',
      params: { n: 12 },
      expected: '12 neue Fenster öffnen?',
    },
    {
      lang: 'en',
      text: '{n} neue Fenster öffnen?',
      params: { n: 12 },
      expected: 'Open 12 new windows?',
    },
    { lang: 'en', text: '{n} neue Fenster öffnen?', expected: 'Open {n} new windows?' },
    {
      lang: 'en',
      text: '{n} neue Fenster öffnen?',
      params: { m: 3 },
      expected: 'Open {n} new windows?',
    },
    {
      lang: 'en',
      text: 'Datei {a} und {b_2}',
      params: { a: 'x', b_2: 7 },
      expected: 'Datei x und 7',
    },
    { lang: 'en', text: 'Wert {v}', params: { v: '$&$1' }, expected: 'Wert $&$1' },
    { lang: 'en', text: 'Eine Nachricht ohne Eintrag', expected: 'Eine Nachricht ohne Eintrag' },
    { lang: 'en', text: 'constructor', expected: 'constructor' },
    { lang: 'en', text: '__proto__', expected: '__proto__' },
    { lang: 'en', text: 'Wert {constructor}', params: {}, expected: 'Wert {constructor}' },
    { lang: 'en', text: 'Bild konnte nicht gelesen werden', expected: 'Image could not be read' },
    {
      lang: 'en',
      text: 'Videos im Format «{codec}» kann Halvenmoor nur nach einer Umwandlung abspielen.',
      params: { codec: 'ProRes' },
      expected: 'Halvenmoor can only play videos in the “ProRes” format after converting them.',
    },
    { lang: 'en', text: 'Wie System', expected: 'Same as system' },
    { lang: 'en', text: 'Im Dateimanager zeigen', expected: 'Show in file manager' },
  ];

  it.each(cases)('$lang: "$text" $params', ({ lang, text, params, expected }) => {
    appSettings.lang = lang;
    expect(translate(text, params)).toBe(expected);
  });

  it('has no key with the sharp s and no Windows wording', () => {
    for (const key of englishTexts.keys()) {
      expect(key).not.toMatch(/ß|Windows|Explorer/);
    }
  });

  it('keeps every placeholder of a key in its English text', () => {
    for (const [german, english] of englishTexts) {
      const names = (text: string) => [...text.matchAll(/\{\w+\}/g)].map((m) => m[0]).sort();
      expect(names(english), german).toEqual(names(german));
    }
  });
});

describe('uiLocale', () => {
  it('is de-CH in German and en-GB otherwise', () => {
    appSettings.lang = 'de';
    expect(uiLocale()).toBe('de-CH');
    appSettings.lang = 'en';
    expect(uiLocale()).toBe('en-GB');
  });
});

describe('formatLabel', () => {
  const item = (format: string, ext: string, codec: string | null = null) => ({
    format,
    ext,
    codec,
  });
  it.each([
    ['en', item('JPEG', 'jpg'), 'JPEG'],
    ['en', item('MP4', 'mp4', 'H.264'), 'MP4 · H.264'],
    ['de', item('MOV', 'mov', 'Unkomprimiert'), 'MOV · Unkomprimiert'],
    ['en', item('MOV', 'mov', 'Unkomprimiert'), 'MOV · Uncompressed'],
    ['en', item('', 'tif'), 'TIF'],
    ['en', item('', ''), ''],
  ] as const)('%s %o gives "%s"', (lang, value, expected) => {
    appSettings.lang = lang;
    expect(formatLabel(value)).toBe(expected);
  });
});

describe('formatDuration', () => {
  it.each([
    [0, '0:00'],
    [0.4, '0:00'],
    [59.5, '1:00'],
    [754, '12:34'],
    [3599, '59:59'],
    [3599.6, '1:00:00'],
    [3600, '1:00:00'],
    [36125, '10:02:05'],
  ])('%s s gives %s', (seconds, expected) => {
    expect(formatDuration(seconds)).toBe(expected);
  });
});

describe('formatSize', () => {
  // The de-CH group separator of the engine is checked in the real engine; here only its shape.
  it.each([
    ['en', 0, '0 B'],
    ['en', 1023, '1023 B'],
    ['de', 1023, '1023 B'],
    ['en', 1024, '1 KB'],
    ['en', 1536, '1.5 KB'],
    ['de', 1536, '1.5 KB'],
    ['en', 1048575, '1,024 KB'],
    ['en', 5 * 1024 ** 3, '5 GB'],
    ['en', 2 * 1024 ** 4, '2,048 GB'],
  ] as const)('%s %s bytes gives %s', (lang, bytes, expected) => {
    appSettings.lang = lang;
    expect(formatSize(bytes)).toBe(expected);
  });

  it('groups thousands the Swiss way in German', () => {
    appSettings.lang = 'de';
    expect(formatSize(2 * 1024 ** 4)).toMatch(/^2\D048 GB$/);
    expect(formatSize(2 * 1024 ** 4)).not.toBe('2,048 GB');
  });
});

describe('formatDate', () => {
  it('is empty for 0 and no value', () => {
    expect(formatDate(0)).toBe('');
    expect(formatDate(undefined)).toBe('');
  });

  it('writes the short date and time of the locale', () => {
    const time = new Date(2026, 11, 20, 6, 45).getTime();
    appSettings.lang = 'en';
    expect(formatDate(time)).toMatch(/^20\/12\/2026,? 06:45$/);
    appSettings.lang = 'de';
    expect(formatDate(time)).toMatch(/^20\.12\.26,? 06:45$/);
  });
});

describe('page texts', () => {
  // Every script and component of the page, as text.
  const sources: Record<string, string> = import.meta.glob(
    ['/src/**/*.{ts,svelte}', '!**/*.test.ts'],
    {
      query: '?raw',
      import: 'default',
      eager: true,
    },
  );

  // Literals passed to translate, and `label` fields of tables translated when shown.
  it('passes only dictionary keys as literals to translate', () => {
    const literal =
      /\b(?:translate\(\s*|label:\s*)(?:'((?:[^'\\\n]|\\.)*)'|"((?:[^"\\\n]|\\.)*)")/g;
    const unknown: string[] = [];
    let literals = 0;
    for (const [file, text] of Object.entries(sources)) {
      for (const match of text.matchAll(literal)) {
        const key = match[1] ?? match[2];
        literals += 1;
        if (!englishTexts.has(key)) unknown.push(`${file}: ${key}`);
      }
    }
    expect(unknown).toEqual([]);
    expect(literals).toBeGreaterThan(0);
  });

  it('passes only dictionary keys as labels that are translated later', async () => {
    const { sortLabels } = await import('$lib/tabs-tiles-list/sorting');
    for (const label of Object.values(sortLabels))
      expect(englishTexts.has(label), label).toBe(true);
  });
});
