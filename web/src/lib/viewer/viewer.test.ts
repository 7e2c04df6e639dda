import { render } from 'svelte/server';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { guidesOf, resetGuidesForTests } from '$lib/viewer/guides.svelte';
import { resetFirstPictureForTests } from '$lib/viewer/picture-source';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import Viewer from '$lib/viewer/Viewer.svelte';
import { createMediaItem, type MediaItem } from '$lib/workspace/workspace.svelte';

function item(path: string, fields: Partial<MediaItem> = {}): MediaItem {
  return { ...createMediaItem(path), modified: 5, size: 6, ...fields };
}

const html = (shown: MediaItem) => render(Viewer, { props: { item: shown } }).body;

beforeEach(() => {
  resetSettingsForTests();
  resetGuidesForTests();
  resetFirstPictureForTests();
  appSettings.lang = 'de';
  vi.unstubAllGlobals();
});

describe('Viewer markup', () => {
  it('shows "Lade …" and requests nothing while the item is not loaded', () => {
    const body = html(item('/p/a.png'));
    expect(body).toContain('<div class="viewer-msg">Lade …</div>');
    expect(body).not.toContain('<img');
    expect(body).toMatch(/<div class="viewer" role="img" aria-label="a.png"/);
  });

  it('loads the picture hidden, not draggable, on the checkerboard, until it has decoded', () => {
    vi.stubGlobal('__HMR_MEDIA_BASE', 'B/');
    vi.stubGlobal('window', { innerWidth: 1200, innerHeight: 800 });
    const body = html(item('/p/a b.png', { loaded: true }));
    const image = body.match(/<img[^>]*>/)?.[0] ?? '';
    expect(image).toContain('src="B/%2Fp%2Fa%20b.png?m=5-6"');
    expect(image).toContain('alt="a b.png"');
    expect(image).toContain('draggable="false"');
    expect(image).toMatch(/class="hidden checker"/);
    appSettings.checker = false;
    expect(html(item('/p/a.png', { loaded: true }))).not.toContain('checker');
  });

  it('starts a photo larger than the window as its window-sized version, others as the file', () => {
    vi.stubGlobal('__HMR_MEDIA_BASE', 'B/');
    vi.stubGlobal('screen', { width: 1920, height: 1080 });
    vi.stubGlobal('window', { innerWidth: 1200, innerHeight: 800 });
    const source = (path: string, width: number, height: number) =>
      html(item(path, { loaded: true, width, height })).match(/<img[^>]*src="([^"]*)"/)?.[1];
    expect(source('/p/a.jpg', 6000, 4000)).toBe('B/%2Fp%2Fa.jpg?m=5-6&amp;s=1408');
    expect(source('/p/a.jpg', 1600, 1000)).toBe('B/%2Fp%2Fa.jpg?m=5-6&amp;s=1408');
    expect(source('/p/a.jpg', 1408, 900)).toBe('B/%2Fp%2Fa.jpg?m=5-6');
    expect(source('/p/a.png', 6000, 4000)).toBe('B/%2Fp%2Fa.png?m=5-6&amp;s=1408');
    expect(source('/p/a.gif', 6000, 4000)).toBe('B/%2Fp%2Fa.gif?m=5-6');
    // Before the window first shows, the page has no size: the size the host shows it at stands
    // in; none means the screen's.
    vi.stubGlobal('window', {
      innerWidth: 0,
      innerHeight: 0,
      __HMR_FIRST_WINDOW_SIZE: { width: 1000, height: 700 },
    });
    expect(source('/p/a.jpg', 6000, 4000)).toBe('B/%2Fp%2Fa.jpg?m=5-6&amp;s=1152');
    vi.stubGlobal('window', { innerWidth: 0, innerHeight: 0, __HMR_FIRST_WINDOW_SIZE: null });
    expect(source('/p/a.jpg', 6000, 4000)).toBe('B/%2Fp%2Fa.jpg?m=5-6&amp;s=1920');
  });

  it('starts the photo the program started on, shown first, as the version made ahead', () => {
    vi.stubGlobal('__HMR_MEDIA_BASE', 'B/');
    vi.stubGlobal('screen', { width: 1920, height: 1080 });
    // The host's box stands even where the page would have chosen another.
    vi.stubGlobal('window', {
      innerWidth: 1200,
      innerHeight: 800,
      __HMR_FIRST_PICTURE: { path: '/p/a.jpg', box: 1216 },
    });
    const source = (path: string) =>
      html(item(path, { loaded: true, width: 6000, height: 4000 })).match(
        /<img[^>]*src="([^"]*)"/,
      )?.[1];
    expect(source('/p/a.jpg')).toBe('B/%2Fp%2Fa.jpg?m=5-6&amp;s=1216');
    // Its next views size their versions by the page's own rules.
    expect(source('/p/a.jpg')).toBe('B/%2Fp%2Fa.jpg?m=5-6&amp;s=1408');
    // Shown first, another file takes nothing, and leaves nothing for later.
    resetFirstPictureForTests();
    expect(source('/p/b.jpg')).toBe('B/%2Fp%2Fb.jpg?m=5-6&amp;s=1408');
    expect(source('/p/a.jpg')).toBe('B/%2Fp%2Fa.jpg?m=5-6&amp;s=1408');
  });

  it('gives a video a media frame that waits for its pixel size', () => {
    const waiting = html(item('/p/v.mp4', { loaded: true }));
    expect(waiting).toMatch(/<span class="media-frame hidden"/);
    expect(waiting).toContain('Lade …');
    const known = html(item('/p/v.mp4', { loaded: true, width: 320, height: 240 }));
    expect(known).not.toContain('Lade …');
    expect(known).toMatch(/<span class="media-frame"[^>]*width: 320px; height: 240px;/);
  });

  it('adds the rulers with their tooltips and shows guides only while guides are on', () => {
    appSettings.rulers = true;
    const video = item('/p/v.mp4', { loaded: true, width: 320, height: 240 });
    guidesOf(video.id).x.push(10);
    guidesOf(video.id).y.push(20, 30);
    const body = html(video);
    expect(body).toMatch(/^<!--\[--><div class="viewer-wrap rulers">/);
    expect(body).toContain('class="ruler-corner"');
    expect(body).toContain('title="Ziehen für horizontale Hilfslinie"');
    expect(body).toContain('title="Ziehen für vertikale Hilfslinie"');
    expect(body.match(/class="guide guide-v"/g)?.length).toBe(1);
    expect(body.match(/class="guide guide-h"/g)?.length).toBe(2);
    appSettings.guides = false;
    expect(html(video)).not.toContain('guide-');
  });
});
