import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { releaseEngineMemory } from '$lib/host-bridge/host';
import {
  manyPicturesLetGo,
  pictureLetGo,
  quietBeforeReleaseMs,
  resetEngineMemoryForTests,
} from '$lib/viewer/engine-memory';
import { resetWorkspaceForTests, workspace, type MediaItem } from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({ releaseEngineMemory: vi.fn() }));
const releaseMock = vi.mocked(releaseEngineMemory);

const letGo = (count: number) => {
  for (let i = 0; i < count; i += 1) pictureLetGo();
};
const openItems = (count: number) => {
  workspace.items = Array.from({ length: count }, (_, i) => ({ path: `/p/${i}.jpg` }) as MediaItem);
};

beforeEach(() => {
  vi.useFakeTimers();
  resetWorkspaceForTests();
  resetEngineMemoryForTests();
  releaseMock.mockReset();
  releaseMock.mockResolvedValue(true);
});
afterEach(() => vi.useRealTimers());

describe('the engine is asked to give back the pictures the page let go of', () => {
  it('once the last pictures are gone and the page has been quiet', () => {
    letGo(2);
    vi.advanceTimersByTime(quietBeforeReleaseMs - 1);
    letGo(1); // still letting go: the quiet starts again
    vi.advanceTimersByTime(quietBeforeReleaseMs - 1);
    expect(releaseMock).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(releaseMock).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10 * quietBeforeReleaseMs);
    expect(releaseMock).toHaveBeenCalledTimes(1);
  });

  it('while items stay open, only after many, counted across quiet spells', () => {
    openItems(500);
    letGo(manyPicturesLetGo - 1);
    vi.advanceTimersByTime(quietBeforeReleaseMs);
    expect(releaseMock).not.toHaveBeenCalled();
    letGo(1);
    vi.advanceTimersByTime(quietBeforeReleaseMs);
    expect(releaseMock).toHaveBeenCalledTimes(1);
    // The count starts again after a release.
    letGo(manyPicturesLetGo - 1);
    vi.advanceTimersByTime(quietBeforeReleaseMs);
    expect(releaseMock).toHaveBeenCalledTimes(1);
  });

  it('not when files were opened again before the quiet ended', () => {
    letGo(3);
    openItems(1);
    vi.advanceTimersByTime(quietBeforeReleaseMs);
    expect(releaseMock).not.toHaveBeenCalled();
  });

  it('a refused release is no error of the page', async () => {
    releaseMock.mockRejectedValue('unknown host operation');
    letGo(1);
    vi.advanceTimersByTime(quietBeforeReleaseMs);
    await vi.runAllTimersAsync();
    expect(releaseMock).toHaveBeenCalledTimes(1);
  });
});
