import { afterEach, describe, expect, it, vi } from 'vitest';
import { refusalText } from '$lib/host-bridge/media-refusal';

afterEach(() => vi.unstubAllGlobals());

describe('refusalText', () => {
  it('gives the text of an error answer', async () => {
    const fetch = vi.fn(async () => new Response('Image is too large to decode\n', { status: 500 }));
    vi.stubGlobal('fetch', fetch);
    expect(await refusalText('http://127.0.0.1:1/t/x.png?m=1-2')).toBe(
      'Image is too large to decode',
    );
    expect(fetch).toHaveBeenCalledWith('http://127.0.0.1:1/t/x.png?m=1-2', { cache: 'no-store' });
  });

  it('gives nothing for a file that is sent, without reading it', async () => {
    const cancel = vi.fn();
    const body = new ReadableStream({ pull: () => undefined, cancel });
    vi.stubGlobal('fetch', async () => new Response(body, { status: 200 }));
    expect(await refusalText('u')).toBe('');
    expect(cancel).toHaveBeenCalled();
  });

  it('gives nothing when the server cannot be reached', async () => {
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Load failed');
    });
    expect(await refusalText('u')).toBe('');
  });
});
