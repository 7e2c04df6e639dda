import { render } from 'svelte/server';
import { describe, expect, it } from 'vitest';
import Icon from '$lib/icons/Icon.svelte';
import { iconPaths, iconPathsOf } from '$lib/icons/icons';

describe('iconPaths', () => {
  it('holds the 34 icons in their order', () => {
    expect(Object.keys(iconPaths)).toEqual([
      'image',
      'folder',
      'paste',
      'window',
      'tabs',
      'tiles',
      'list',
      'sun',
      'moon',
      'settings',
      'zoomIn',
      'zoomOut',
      'fit',
      'actual',
      'rotateLeft',
      'rotateRight',
      'ruler',
      'fullscreen',
      'close',
      'back',
      'music',
      'video',
      'prev',
      'next',
      'play',
      'pause',
      'skipBack',
      'skipForward',
      'volume',
      'volumeOff',
      'sort',
      'sortAsc',
      'sortDesc',
      'slideshow',
    ]);
  });

  it.each([
    ['close', ['M18 6L6 18', 'M6 6l12 12']],
    ['prev', ['M15 18l-6-6 6-6']],
    ['next', ['M9 18l6-6-6-6']],
    ['play', ['M7 4.5v15a1 1 0 0 0 1.5.86l12-7.5a1 1 0 0 0 0-1.72l-12-7.5A1 1 0 0 0 7 4.5z']],
    ['pause', ['M7 4h3v16H7z', 'M14 4h3v16h-3z']],
    [
      'fit',
      [
        'M8 3H5a2 2 0 0 0-2 2v3',
        'M21 8V5a2 2 0 0 0-2-2h-3',
        'M3 16v3a2 2 0 0 0 2 2h3',
        'M16 21h3a2 2 0 0 0 2-2v-3',
      ],
    ],
    ['actual', ['M5 3h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z']],
  ])('draws %s with its fixed paths', (name, paths) => {
    expect(iconPathsOf(name)).toEqual(paths);
  });

  it('keeps every absolute coordinate of the lines within 2 .. 22', () => {
    for (const [name, paths] of Object.entries(iconPaths)) {
      for (const d of paths) {
        // Absolute moves and lines only: relative steps and arc radii are not positions.
        for (const [, x, y] of d.matchAll(/[ML]\s*(-?[\d.]+)[\s,]+(-?[\d.]+)/g)) {
          expect(Number(x), `${name}: ${d}`).toBeGreaterThanOrEqual(2);
          expect(Number(x), `${name}: ${d}`).toBeLessThanOrEqual(22);
          expect(Number(y), `${name}: ${d}`).toBeGreaterThanOrEqual(2);
          expect(Number(y), `${name}: ${d}`).toBeLessThanOrEqual(22);
        }
      }
    }
  });
});

describe('Icon', () => {
  it('is 18 pixels by default and keeps its 24-unit drawing at other sizes', () => {
    const plain = render(Icon, { props: { name: 'close' } }).body;
    expect(plain).toContain('width="18"');
    expect(plain).toContain('height="18"');
    expect(plain).toContain('viewBox="0 0 24 24"');
    const small = render(Icon, { props: { name: 'close', size: 12 } }).body;
    expect(small).toContain('width="12"');
    expect(small).toContain('viewBox="0 0 24 24"');
    expect(small).toContain('stroke-width="1.8"');
    expect(small.match(/<path /g)).toHaveLength(2);
  });

  it('writes "1:1" into the actual-size icon only', () => {
    expect(render(Icon, { props: { name: 'actual' } }).body).toMatch(/<text[^>]*>1:1<\/text>/);
    expect(render(Icon, { props: { name: 'fit' } }).body).not.toContain('<text');
  });

  it('draws nothing for an unknown name', () => {
    const body = render(Icon, { props: { name: 'nothing' as never } }).body;
    expect(body).toContain('class="svg-icon"');
    expect(body).not.toContain('<path');
    expect(iconPathsOf('toString')).toEqual([]);
  });
});
