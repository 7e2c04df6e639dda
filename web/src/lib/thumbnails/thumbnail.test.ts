import { render } from 'svelte/server';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import Thumbnail from '$lib/thumbnails/Thumbnail.svelte';
import { acceptGrab, grabRequest, thumbnailShows } from '$lib/thumbnails/thumbnail';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';

function item(path: string, fields: Partial<MediaItem> = {}): MediaItem {
  return { ...createMediaItem(path), modified: 990, size: 12, ...fields };
}

beforeEach(() => {
  resetSettingsForTests();
  resetWorkspaceForTests();
  vi.unstubAllGlobals();
});

describe('what a thumbnail shows', () => {
  it.each([
    { what: 'an unloaded image', path: '/p/a.png', loaded: false, shows: 'badge' },
    { what: 'an unloaded video', path: '/p/a.mp4', loaded: false, shows: 'badge' },
    { what: 'a video without a frame', path: '/p/a.mp4', shows: 'video-icon' },
    { what: 'a video with a frame', path: '/p/a.mp4', frame: 'data:x', shows: 'frame' },
    { what: 'a failed video', path: '/p/a.mp4', failed: true, shows: 'video-icon' },
    { what: 'a loaded image', path: '/p/a.png', shows: 'picture' },
    { what: 'an MP3', path: '/p/a.mp3', shows: 'picture' },
    { what: 'an MP3 without a cover', path: '/p/a.mp3', failed: true, shows: 'music-icon' },
    { what: 'an image that failed', path: '/p/a.png', failed: true, shows: 'badge' },
    { what: 'an unreadable image', path: '/p/a.png', error: 'kaputt', shows: 'badge' },
  ])('$what: $shows', (c) => {
    const { loaded = true, failed = false, frame = null, error = null } = c;
    expect(thumbnailShows(item(c.path, { loaded, error }), failed, frame)).toBe(c.shows);
  });
});

describe('frame grabs', () => {
  const playsAll = () => true;

  it('asks for frames of videos, lengths of audio, nothing for images or unplayable codecs', () => {
    vi.stubGlobal('__HMR_MEDIA_BASE', 'B/');
    const video = item('/p/v.mp4', { loaded: true, codec: 'H.264' });
    const url = 'B/%2Fp%2Fv.mp4?m=990-12';
    expect(grabRequest(video, 256, playsAll)).toEqual({ url, size: 256 });
    expect(grabRequest(item('/p/a.mp3', { loaded: true }), 256, playsAll)?.size).toBe(0);
    expect(grabRequest(item('/p/i.png', { loaded: true }), 256, playsAll)).toBeNull();
    expect(grabRequest(item('/p/v.mp4'), 256, playsAll)).toBeNull();
    const onlyH264 = (codec: string | null) => codec === 'H.264';
    expect(grabRequest({ ...video, codec: 'ProRes' }, 256, onlyH264)).toBeNull();
  });

  it('stores a result for its own item only, and drops a late one', () => {
    const first = item('/p/a.mp4', { loaded: true });
    const second = item('/p/b.mp4', { loaded: true });
    workspace.items = [first, second];
    workspace.active = 0;
    const result = { frame: 'data:f', width: 1280, height: 720, duration: 42 };
    expect(acceptGrab(first.id, result, false)).toBeUndefined();
    expect(workspace.items[0]).toMatchObject({ width: 0, duration: 0 });

    workspace.items = [workspace.items[1]]; // the first was closed while its grab ran
    expect(acceptGrab(first.id, result, true)).toBe('data:f');
    expect(workspace.items[0]).toMatchObject({ id: second.id, width: 0, height: 0, duration: 0 });

    expect(acceptGrab(second.id, { ...result, frame: null }, true)).toBeNull();
    expect(workspace.items[0]).toMatchObject({ width: 1280, height: 720, duration: 42 });
    expect(acceptGrab(second.id, null, true)).toBeUndefined();
  });
});

describe('Thumbnail', () => {
  const html = (props: { item: MediaItem; size: number; iconSize?: number }) =>
    render(Thumbnail, { props }).body;

  it('shows the extension badge, empty for a name without one', () => {
    const badge = html({ item: item('/p/a.png'), size: 64 });
    expect(badge).toContain('<span class="ext-badge">png</span>');
    expect(html({ item: item('/p/README'), size: 64 })).toMatch(/<span class="ext-badge"><\/span>/);
  });

  it('puts the checkerboard behind image thumbnails only while the setting is on', () => {
    const png = item('/p/a.png', { loaded: true });
    const mp3 = item('/p/a.mp3', { loaded: true });
    expect(html({ item: png, size: 256 })).toMatch(/<img[^>]*class="checker"/);
    expect(html({ item: mp3, size: 256 })).not.toContain('checker');
    appSettings.checker = false;
    expect(html({ item: png, size: 256 })).not.toContain('checker');
    const lazy = /<img[^>]*src="[^"]*&amp;w=256"[^>]*loading="lazy"/;
    expect(html({ item: png, size: 256 })).toMatch(lazy);
  });

  it('shows the video icon at the icon size', () => {
    const body = html({ item: item('/p/a.mp4', { loaded: true }), size: 64, iconSize: 14 });
    expect(body).toContain('class="media-icon"');
    expect(body).toMatch(/<svg[^>]*width="14"/);
  });
});
