import { beforeEach, describe, expect, it, vi } from 'vitest';
import { isFullscreen, setFullscreen } from '$lib/host-bridge/host';
import { toggleFullscreen } from '$lib/page-shell/fullscreen';
import { resetWorkspaceForTests, workspace } from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({ isFullscreen: vi.fn(), setFullscreen: vi.fn() }));

beforeEach(() => {
  resetWorkspaceForTests();
  vi.mocked(isFullscreen).mockReset();
  vi.mocked(setFullscreen).mockReset();
  vi.mocked(setFullscreen).mockResolvedValue(null);
});

describe('toggleFullscreen', () => {
  it('sets the opposite of what the host reports and stores it', async () => {
    vi.mocked(isFullscreen).mockResolvedValue(false);
    await toggleFullscreen();
    expect(setFullscreen).toHaveBeenCalledWith(true);
    expect(workspace.fullscreen).toBe(true);

    vi.mocked(isFullscreen).mockResolvedValue(true);
    await toggleFullscreen();
    expect(setFullscreen).toHaveBeenLastCalledWith(false);
    expect(workspace.fullscreen).toBe(false);
  });

  it.each([
    { name: 'the query', query: () => Promise.reject('kein Fenster'), set: 0 },
    { name: 'the switch', query: () => Promise.resolve(false), set: 1 },
  ])('keeps the flag when $name fails', async ({ query, set }) => {
    vi.mocked(isFullscreen).mockImplementation(query);
    vi.mocked(setFullscreen).mockRejectedValue('kein Fenster');
    await toggleFullscreen();
    expect(setFullscreen).toHaveBeenCalledTimes(set);
    expect(workspace.fullscreen).toBe(false);
  });
});
