import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  convertedUrl,
  coverUrl,
  mediaUrl,
  reducedUrl,
  thumbnailSize,
  thumbnailUrl,
} from '$lib/host-bridge/media-urls';

const base = 'http://127.0.0.1:4711/token/';

afterEach(() => vi.unstubAllGlobals());

function withBase() {
  vi.stubGlobal('__HMR_MEDIA_BASE', base);
}

describe('media URLs', () => {
  it('encodes the whole path as one component and adds the cache key', () => {
    withBase();
    const item = { path: '/tmp/a b.png', modified: 990, size: 12 };
    expect(mediaUrl(item)).toBe(`${base}%2Ftmp%2Fa%20b.png?m=990-12`);
    expect(thumbnailUrl(item, 64)).toBe(`${base}%2Ftmp%2Fa%20b.png?m=990-12&w=64`);
    expect(reducedUrl(item, 1920)).toBe(`${base}%2Ftmp%2Fa%20b.png?m=990-12&s=1920`);
    expect(coverUrl(item)).toBe(`${base}%2Ftmp%2Fa%20b.png?m=990-12&cover`);
    expect(convertedUrl('/cache/x y.mp4')).toBe(`${base}%2Fcache%2Fx%20y.mp4`);
  });

  it.each([
    ['/p/x&w=16.png', '%2Fp%2Fx%26w%3D16.png'],
    ['/p/a?cover.mp3', '%2Fp%2Fa%3Fcover.mp3'],
    ['/p/#1 100%.jpg', '%2Fp%2F%231%20100%25.jpg'],
    ['/p/grün.png', '%2Fp%2Fgr%C3%BCn.png'],
    ["/p/-_.!~*'().png", "%2Fp%2F-_.!~*'().png"],
    ['C:\\a b.png', 'C%3A%5Ca%20b.png'],
  ])('keeps %s from touching the query', (path, encoded) => {
    withBase();
    const url = thumbnailUrl({ path, modified: 1, size: 2 }, 128);
    expect(url).toBe(`${base}${encoded}?m=1-2&w=128`);
    expect(new URL(url).searchParams.get('w')).toBe('128');
    expect(new URL(url).hash).toBe('');
  });

  it('turns a lone surrogate into U+FFFD instead of throwing', () => {
    withBase();
    expect(convertedUrl('/p/\ud800.mp4')).toBe(`${base}%2Fp%2F%EF%BF%BD.mp4`);
  });
});

describe('thumbnailSize', () => {
  it.each([
    [180, 1, 256],
    [180, 1.5, 512],
    [36, 1, 64],
    [36, 2, 128],
    [64, 1, 64],
    [64.5, 1, 128],
    [128, 1, 128],
    [256, 1, 256],
    [1000, 1, 512],
    [100, 0, 128],
    [100, undefined, 128],
  ])('%s CSS pixels at ratio %s ask for %s', (css, ratio, size) => {
    vi.stubGlobal('window', { devicePixelRatio: ratio });
    expect(thumbnailSize(css)).toBe(size);
  });

  it('reads the ratio at each call', () => {
    const fakeWindow = { devicePixelRatio: 1 };
    vi.stubGlobal('window', fakeWindow);
    expect(thumbnailSize(180)).toBe(256);
    fakeWindow.devicePixelRatio = 2;
    expect(thumbnailSize(180)).toBe(512);
  });
});
