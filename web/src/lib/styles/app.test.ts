import { describe, expect, it } from 'vitest';
import { palettes } from '$lib/settings/theme.svelte';

// Colours that are the same in both themes: white and black on accent and video surfaces and the
// translucent blacks of overlays and shadows.
const fixedColours = [
  '#fff',
  '#000',
  '#0000008c',
  '#0009',
  '#00000073',
  '#0000004d',
  '#0000002e',
  '#00000059',
  '#0006',
  '#0000',
];

// Read from disk: the test runner hands CSS imports over as empty modules.
const fsModule = 'node:fs';
const { readFileSync } = (await import(/* @vite-ignore */ fsModule)) as {
  readFileSync(path: URL, encoding: 'utf8'): string;
};
const stylesheet = readFileSync(new URL('./app.css', import.meta.url), 'utf8');

const withoutComments = stylesheet.replace(/\/\*[\s\S]*?\*\//g, '');
const rootBlock = withoutComments.match(/:root\s*\{([^}]*)\}/)![1];
const rules = withoutComments.replace(/:root\s*\{[^}]*\}/, '');

describe('stylesheet', () => {
  it('defaults the colour variables to the dark palette, without a guide colour', () => {
    const defaults = Object.fromEntries(
      [...rootBlock.matchAll(/--([\w-]+):\s*([^;]+);/g)].map(([, name, value]) => [
        name,
        value.trim(),
      ]),
    );
    const { guide, ...dark } = palettes.dark;
    expect(guide).toBeTruthy();
    expect(defaults).toEqual(dark);
    expect(rootBlock).toMatch(/color-scheme:\s*dark/);
  });

  it('writes no colour outside the theme variables but the fixed ones', () => {
    const literals = [...rules.matchAll(/#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?|hwb|lab|lch)\(/gi)].map(
      ([literal]) => literal.toLowerCase(),
    );
    expect(literals.filter((literal) => !fixedColours.includes(literal))).toEqual([]);
    const named = rules.match(/:\s*[^;{}]*\b(white|black|red|gray|grey|silver|blue)\b/gi) ?? [];
    expect(named).toEqual([]);
  });

  it('refers only to variables the theme writes, or the tile width', () => {
    const used = new Set([...rules.matchAll(/var\(--([\w-]+)\)/g)].map(([, name]) => name));
    const known = new Set([...Object.keys(palettes.dark), 'tile']);
    expect([...used].filter((name) => !known.has(name))).toEqual([]);
  });

  it('holds the exact checkerboard, tile grid and mode-label breakpoint', () => {
    expect(rules).toContain(
      'repeating-conic-gradient(var(--chk2) 0 25%, var(--chk1) 0 50%) 0 0 / 16px 16px',
    );
    expect(rules).toContain('repeat(auto-fill, minmax(var(--tile), 1fr))');
    expect(rules).toMatch(/@media \(max-width: 1100px\)\s*\{\s*\.seg-label\s*\{\s*display: none;/);
    expect(rules).toMatch(/\.hidden\s*\{\s*display: none !important;/);
  });

  it('stacks the layers in their order', () => {
    const layer = (selector: string) =>
      Number(rules.match(new RegExp(`\\n${selector} \\{[^}]*z-index: (\\d+)`))?.[1]);
    expect(
      [
        '\\.pixel-grid',
        '\\.guide-h',
        '\\.guide-tip',
        '\\.drop-overlay',
        '\\.modal-backdrop',
        '\\.ctx',
      ].map(layer),
    ).toEqual([1, 2, 3, 20, 50, 60]);
  });
});
