import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen } from '$lib/host-bridge/host';
import { FakeEvents, deferred } from '$lib/testing/playback-fakes';
import {
  cancelConversion,
  checkFfmpeg,
  convertVideo,
  downloadFfmpeg,
  ffmpegState,
  resetFfmpegForTests,
} from '$lib/playback/ffmpeg.svelte';

// A bridge whose events the test sends; listeners are counted to prove they are removed.
vi.mock('$lib/host-bridge/host', () => ({ invoke: vi.fn(), listen: vi.fn() }));
const invokeMock = vi.mocked(invoke);
const events = new FakeEvents();
vi.mocked(listen).mockImplementation(events.listen);
const emit = (event: string, payload: unknown) => events.emit(event, payload);
const listening = (event: string) => events.listening(event);

beforeEach(() => {
  resetFfmpegForTests();
  events.clear();
  invokeMock.mockReset();
});

describe('checkFfmpeg', () => {
  it('asks while unknown, stores each answer, and counts a failure as no', async () => {
    const first = deferred<boolean>();
    const second = deferred<boolean>();
    invokeMock.mockReturnValueOnce(first.promise as never);
    invokeMock.mockReturnValueOnce(second.promise as never);
    const asking = [checkFfmpeg(), checkFfmpeg()];
    first.resolve(false);
    await asking[0];
    expect(ffmpegState.available).toBe(false);
    second.resolve(true);
    await asking[1];
    expect(invokeMock).toHaveBeenCalledTimes(2);
    expect(invokeMock).toHaveBeenCalledWith('ffmpeg_available');
    expect(ffmpegState.available).toBe(true);
    await checkFfmpeg();
    expect(invokeMock).toHaveBeenCalledTimes(2);

    resetFfmpegForTests();
    invokeMock.mockRejectedValueOnce('Host bridge not available');
    await checkFfmpeg();
    expect(ffmpegState.available).toBe(false);
  });
});

describe('downloadFfmpeg', () => {
  it('listens before it asks, copies the progress and makes FFmpeg available', async () => {
    ffmpegState.available = false;
    ffmpegState.error = 'old failure';
    const call = deferred<null>();
    invokeMock.mockImplementation((command) => {
      // An event sent as the command starts is not lost.
      emit('ffmpeg-progress', { received: 1024, total: 0 });
      expect(command).toBe('ffmpeg_install');
      return call.promise as never;
    });
    const running = downloadFfmpeg();
    await vi.waitFor(() => expect(invokeMock).toHaveBeenCalled());
    expect(ffmpegState).toMatchObject({ installing: true, error: '', received: 1024, total: 0 });
    await downloadFfmpeg(); // one download at a time
    expect(invokeMock).toHaveBeenCalledTimes(1);
    emit('ffmpeg-progress', { received: 38_797_312, total: 78_643_200 });
    expect(ffmpegState).toMatchObject({ received: 38_797_312, total: 78_643_200 });
    call.resolve(null);
    await running;
    expect(ffmpegState).toMatchObject({ available: true, installing: false });
    expect(listening('ffmpeg-progress')).toBe(0);
  });

  it('keeps FFmpeg unavailable and the failure text as it came', async () => {
    ffmpegState.available = false;
    invokeMock.mockRejectedValueOnce('ffmpeg fehlt im Download');
    await downloadFfmpeg();
    expect(ffmpegState).toMatchObject({
      available: false,
      installing: false,
      error: 'ffmpeg fehlt im Download',
    });
    expect(listening('ffmpeg-progress')).toBe(0);
  });
});

describe('convertVideo', () => {
  it('passes on progress of exactly its own path and stops listening', async () => {
    const call = deferred<string>();
    invokeMock.mockReturnValueOnce(call.promise as never);
    const ratios: number[] = [];
    const converting = convertVideo('/v/Clip.mov', (ratio) => ratios.push(ratio));
    await vi.waitFor(() => expect(invokeMock).toHaveBeenCalled());
    expect(invokeMock).toHaveBeenCalledWith('transcode_video', { path: '/v/Clip.mov' });
    emit('transcode-progress', { path: '/v/clip.mov', ratio: 0.9 });
    emit('transcode-progress', { path: '/v/Other.mov', ratio: 0.8 });
    emit('transcode-progress', { path: '/v/Clip.mov', ratio: 0.25 });
    call.resolve('/cache/converted/abc.mp4');
    expect(await converting).toBe('/cache/converted/abc.mp4');
    expect(ratios).toEqual([0.25]);
    expect(listening('transcode-progress')).toBe(0);
  });

  it('fails with the back end text and stops listening', async () => {
    invokeMock.mockRejectedValueOnce('Abgebrochen');
    await expect(convertVideo('/v/a.mov', () => {})).rejects.toBe('Abgebrochen');
    expect(listening('transcode-progress')).toBe(0);
  });

  it('cancels without waiting and ignores a failure', async () => {
    invokeMock.mockRejectedValueOnce('no');
    expect(cancelConversion('/v/Clip.mov')).toBeUndefined();
    expect(invokeMock).toHaveBeenCalledWith('transcode_cancel', { path: '/v/Clip.mov' });
    await Promise.resolve();
  });
});
