import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { idleStartMs, idleStepMs, runWhenIdle } from '$lib/page-shell/idle-steps';

describe('runWhenIdle', () => {
  // The test runner has no frames: one comes 16 ms after it is asked for.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    vi.stubGlobal('requestAnimationFrame', (callback: () => void) => setTimeout(callback, 16));
    vi.stubGlobal('cancelAnimationFrame', (id: ReturnType<typeof setTimeout>) => clearTimeout(id));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('runs nothing before a frame has been painted, then one job per timer task', () => {
    const ran: number[] = [];
    runWhenIdle([0, 1, 2].map((n) => () => ran.push(n)));
    vi.advanceTimersByTime(idleStartMs + idleStepMs);
    expect(ran).toEqual([0]);
    vi.advanceTimersByTime(16);
    expect(ran).toEqual([0, 1]);
    vi.advanceTimersByTime(idleStepMs);
    expect(ran).toEqual([0, 1, 2]);
    vi.advanceTimersByTime(10 * idleStepMs);
    expect(ran).toEqual([0, 1, 2]);
  });

  it('runs no job once stopped, whether before the frame or between two jobs', () => {
    const early = vi.fn();
    runWhenIdle([early])();
    vi.advanceTimersByTime(idleStartMs * 10);
    expect(early).not.toHaveBeenCalled();

    const ran: number[] = [];
    const stop = runWhenIdle([0, 1, 2].map((n) => () => ran.push(n)));
    vi.advanceTimersByTime(16 + idleStartMs);
    expect(ran).toEqual([0]);
    stop();
    vi.advanceTimersByTime(idleStartMs * 10);
    expect(ran).toEqual([0]);
  });
});
