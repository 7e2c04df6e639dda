import { beforeEach, describe, expect, it, vi } from 'vitest';
import { isFullscreen, listen, setFullscreen } from '$lib/host-bridge/host';
import { followFullscreen, toggleFullscreen } from '$lib/page-shell/fullscreen';
import { resetWorkspaceForTests, workspace } from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({
  isFullscreen: vi.fn(),
  setFullscreen: vi.fn(),
  listen: vi.fn(),
}));

beforeEach(() => {
  resetWorkspaceForTests();
  vi.mocked(isFullscreen).mockReset();
  vi.mocked(setFullscreen).mockReset();
  vi.mocked(setFullscreen).mockResolvedValue(null);
});

describe('toggleFullscreen', () => {
  /** A window that takes every request, as a window manager that honours them does. */
  function obedientWindow() {
    let state = false;
    vi.mocked(isFullscreen).mockImplementation(async () => state);
    vi.mocked(setFullscreen).mockImplementation(async (on: boolean) => {
      state = on;
      return null;
    });
  }

  it('sets the opposite of what the host reports and stores the state the window took', async () => {
    obedientWindow();
    await toggleFullscreen();
    expect(setFullscreen).toHaveBeenCalledWith(true);
    expect(workspace.fullscreen).toBe(true);

    await toggleFullscreen();
    expect(setFullscreen).toHaveBeenLastCalledWith(false);
    expect(workspace.fullscreen).toBe(false);
  });

  it('keeps the bars when the window never enters full screen, and asks again each time', async () => {
    vi.mocked(isFullscreen).mockResolvedValue(false);
    for (let press = 0; press < 3; press++) {
      await toggleFullscreen();
      expect(workspace.fullscreen).toBe(false);
    }
    expect(vi.mocked(setFullscreen).mock.calls).toEqual([[true], [true], [true]]);
  });

  it('brings the bars back on leaving even when the window stays in full screen', async () => {
    vi.mocked(isFullscreen).mockResolvedValue(true);
    workspace.fullscreen = true;
    await toggleFullscreen();
    expect(setFullscreen).toHaveBeenCalledWith(false);
    expect(workspace.fullscreen).toBe(false);
  });

  it('runs two quick presses one after the other, ending where they began', async () => {
    obedientWindow();
    await Promise.all([toggleFullscreen(), toggleFullscreen()]);
    expect(vi.mocked(setFullscreen).mock.calls).toEqual([[true], [false]]);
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

describe('followFullscreen', () => {
  it('takes the window state at start and follows every reported change', async () => {
    let report: (on: boolean) => void = () => {};
    vi.mocked(listen).mockImplementation(async (_event, handler) => {
      report = handler as (on: boolean) => void;
      return () => {};
    });
    vi.mocked(isFullscreen).mockResolvedValue(true);
    await followFullscreen();
    expect(listen).toHaveBeenCalledWith('hmr://fullscreen', expect.any(Function));
    await vi.waitFor(() => expect(workspace.fullscreen).toBe(true));
    report(false);
    expect(workspace.fullscreen).toBe(false);
  });
});
