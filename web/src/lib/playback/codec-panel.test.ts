import { beforeEach, describe, expect, it, vi } from 'vitest';

// The shared media element is made when playback's module loads, so the fake comes first.
await vi.hoisted(() =>
  import('$lib/testing/playback-fakes').then((fakes) => fakes.installFakeDocument()),
);

import { CodecPanel, downloadMegabytes } from '$lib/playback/codec-panel.svelte';
import { englishTexts } from '$lib/texts/english-texts';
import { ffmpegState, resetFfmpegForTests } from '$lib/playback/ffmpeg.svelte';
import { invoke, listen } from '$lib/host-bridge/host';
import {
  FakeEvents,
  FakeMediaElement,
  createdElements,
  deferred,
} from '$lib/testing/playback-fakes';
import {
  canPlayCodec,
  convertedPaths,
  playback,
  probeText,
  resetPlaybackForTests,
} from '$lib/playback/playback.svelte';
import {
  createMediaItem,
  resetWorkspaceForTests,
  type MediaItem,
} from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({ invoke: vi.fn(), listen: vi.fn(), mediaBase: () => '' }));
const invokeMock = vi.mocked(invoke);
const events = new FakeEvents();
vi.mocked(listen).mockImplementation(events.listen);
const emit = (event: string, payload: unknown) => events.emit(event, payload);

/** Lets started commands reach the bridge. */
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

function videoItem(codec: string | null, path = '/v/clip.mov'): MediaItem {
  const item = createMediaItem(path);
  item.codec = codec;
  item.loaded = true;
  return item;
}

/** Makes the engine answer the HEVC probe. */
function engineHevc(answer: string) {
  canPlayCodec('HEVC');
  const probe = createdElements.at(-1) as FakeMediaElement;
  probe.playableTypes.set(probeText('HEVC'), answer);
}

const transcodeCalls = () => invokeMock.mock.calls.filter(([c]) => c === 'transcode_video');

beforeEach(() => {
  resetPlaybackForTests();
  resetWorkspaceForTests();
  resetFfmpegForTests();
  events.clear();
  invokeMock.mockReset();
  invokeMock.mockReturnValue(new Promise(() => {}) as never); // commands stay pending
});

describe('the decision', () => {
  interface Row {
    name: string;
    codec: string | null;
    hevcSupported?: boolean;
    available: boolean | null;
    forced?: boolean;
    failed?: boolean;
    converted?: boolean;
    face: string;
    heading?: string;
    offer?: string;
    primary?: boolean;
    playAnyway?: boolean;
    starts: boolean;
  }
  const rows: Row[] = [
    { name: 'H.264 plays', codec: 'H.264', available: true, face: 'poster', starts: false },
    { name: 'no codec plays', codec: null, available: false, face: 'poster', starts: false },
    { name: 'supported HEVC plays', codec: 'HEVC', hevcSupported: true, available: true,
      face: 'poster', starts: false },
    { name: 'converted earlier', codec: 'ProRes', available: true, converted: true,
      face: 'poster', starts: false },
    { name: 'ProRes with FFmpeg converts at once', codec: 'ProRes', available: true,
      face: 'codec-box', heading: 'Video-Codec wird nicht direkt unterstützt', offer: 'none',
      starts: true },
    { name: 'ProRes without FFmpeg offers the download', codec: 'ProRes', available: false,
      face: 'codec-box', heading: 'Video-Codec wird nicht direkt unterstützt',
      offer: 'download', primary: true, starts: false },
    { name: 'ProRes while the answer is awaited explains only', codec: 'AV1', available: null,
      face: 'codec-box', heading: 'Video-Codec wird nicht direkt unterstützt', offer: 'none',
      starts: false },
    { name: 'HEVC without support waits for a click', codec: 'HEVC', available: true,
      face: 'codec-box', heading: 'HEVC-Video (H.265)', offer: 'convert', primary: false,
      playAnyway: true, starts: false },
    { name: 'HEVC without support or FFmpeg', codec: 'HEVC', available: false,
      face: 'codec-box', heading: 'HEVC-Video (H.265)', offer: 'download', primary: false,
      playAnyway: true, starts: false },
    { name: 'HEVC forced plays', codec: 'HEVC', available: true, forced: true, face: 'poster',
      starts: false },
    { name: 'HEVC forced and failed', codec: 'HEVC', available: true, forced: true,
      failed: true, face: 'codec-box', heading: 'Video-Codec wird nicht direkt unterstützt',
      offer: 'convert', primary: false, playAnyway: false, starts: false },
    { name: 'H.264 that failed', codec: 'H.264', available: true, failed: true,
      face: 'codec-box', heading: 'Datei kann nicht abgespielt werden.', offer: 'convert',
      primary: true, starts: false },
  ];
  it.each(rows)('$name', async (row) => {
    if (row.hevcSupported) engineHevc('probably');
    ffmpegState.available = row.available;
    const item = videoItem(row.codec);
    if (row.converted) convertedPaths.set(item.id, '/cache/x.mp4');
    if (row.failed) playback.failed = item.id;
    const panel = new CodecPanel(() => item);
    panel.forced = row.forced ?? false;
    expect(panel.face).toBe(row.face);
    if (row.heading !== undefined) {
      expect(panel.explanation.heading).toBe(row.heading);
      expect(panel.ffmpegOffer.kind).toBe(row.offer);
      const offer = panel.ffmpegOffer;
      if (row.primary !== undefined && 'primary' in offer) expect(offer.primary).toBe(row.primary);
      expect(panel.playAnywayShown).toBe(row.playAnyway ?? false);
    }
    panel.startIfDue();
    await tick();
    expect(transcodeCalls().length).toBe(row.starts ? 1 : 0);
  });

  it('shows the loading note first and the audio card for audio', () => {
    const audio = createMediaItem('/m/a.mp3');
    const panel = new CodecPanel(() => audio);
    expect(panel.face).toBe('loading');
    audio.loaded = true;
    expect(panel.face).toBe('audio-card');
  });

  it('explains in dictionary texts and names the codec', () => {
    const explanations = [videoItem('HEVC'), videoItem('Unkomprimiert'), videoItem(null)].map(
      (item) => {
        if (item.codec === null) playback.failed = item.id;
        return new CodecPanel(() => item).explanation;
      },
    );
    expect(explanations.map((e) => e.codec)).toEqual([undefined, 'Unkomprimiert', undefined]);
    for (const { heading, text } of explanations) {
      expect(englishTexts.has(heading)).toBe(true);
      expect(englishTexts.has(text)).toBe(true);
    }
  });

  it.each([
    { received: 38_797_312, total: 78_643_200, text: '37 / 75 MB' },
    { received: 12_000_000, total: 0, text: null },
  ])('the download line for $received of $total', ({ received, total, text }) => {
    expect(downloadMegabytes(received, total)).toBe(text);
    ffmpegState.installing = true;
    ffmpegState.received = received;
    ffmpegState.total = total;
    const panel = new CodecPanel(() => videoItem('ProRes'));
    expect(panel.ffmpegOffer).toEqual({
      kind: 'downloading',
      percent: total === 0 ? 0 : (received / total) * 100,
      megabytes: text,
    });
  });
});

describe('conversion', () => {
  it('runs once, follows its progress, stores the file and starts it', async () => {
    ffmpegState.available = true;
    const call = deferred<string>();
    invokeMock.mockReturnValueOnce(call.promise as never);
    const item = videoItem('ProRes');
    const panel = new CodecPanel(() => item);
    panel.startIfDue();
    panel.startIfDue();
    expect(panel).toMatchObject({ converting: true, ratio: 0 });
    await vi.waitFor(() => expect(transcodeCalls()).toHaveLength(1));
    emit('transcode-progress', { path: item.path, ratio: 0.42 });
    expect(panel.ratio).toBe(0.42);
    call.resolve('/cache/converted/1.mp4');
    await vi.waitFor(() => expect(panel.converting).toBe(false));
    expect(convertedPaths.get(item.id)).toBe('/cache/converted/1.mp4');
    expect(playback).toMatchObject({ id: item.id, paused: false });
    expect(panel.face).toBe('poster');
  });

  it('shows a failure as it came and converts again only on request', async () => {
    ffmpegState.available = true;
    invokeMock.mockRejectedValueOnce('Abgebrochen');
    const item = videoItem('VP8');
    const panel = new CodecPanel(() => item);
    panel.startIfDue();
    await vi.waitFor(() => expect(panel.convError).toBe('Abgebrochen'));
    expect(panel.converting).toBe(false);
    expect(panel.ffmpegOffer).toEqual({ kind: 'convert', primary: true });
    panel.startIfDue();
    expect(transcodeCalls()).toHaveLength(1);
    panel.requestConversion();
    expect(panel.convError).toBe('');
    panel.startIfDue();
    await tick();
    expect(transcodeCalls()).toHaveLength(2);
  });

  it('downloads FFmpeg on request and converts as soon as it is there', async () => {
    ffmpegState.available = false;
    const install = deferred<null>();
    invokeMock.mockImplementation(((command: string) =>
      command === 'ffmpeg_install' ? install.promise : new Promise(() => {})) as never);
    const item = videoItem('HEVC');
    const panel = new CodecPanel(() => item);
    expect(panel.autoConvert).toBe(false);
    panel.requestConversion();
    expect(panel.autoConvert).toBe(true);
    await vi.waitFor(() => expect(invokeMock).toHaveBeenCalledWith('ffmpeg_install'));
    panel.startIfDue();
    expect(transcodeCalls()).toHaveLength(0);
    install.resolve(null);
    await vi.waitFor(() => expect(ffmpegState.available).toBe(true));
    panel.startIfDue();
    await tick();
    expect(transcodeCalls()).toHaveLength(1);
  });

  it('cancels when left, and a late success still plays; a new visit starts at 0 %', async () => {
    ffmpegState.available = true;
    const first = deferred<string>();
    invokeMock.mockReturnValueOnce(first.promise as never);
    const item = videoItem('ProRes', '/v/Clip.MOV');
    const panel = new CodecPanel(() => item);
    panel.startIfDue();
    await vi.waitFor(() => expect(transcodeCalls()).toHaveLength(1));
    panel.leave();
    expect(invokeMock).toHaveBeenCalledWith('transcode_cancel', { path: '/v/Clip.MOV' });

    const again = new CodecPanel(() => item);
    again.startIfDue();
    expect(again).toMatchObject({ converting: true, ratio: 0 });
    first.resolve('/cache/converted/late.mp4');
    await vi.waitFor(() => expect(convertedPaths.get(item.id)).toBe('/cache/converted/late.mp4'));
    expect(playback.id).toBe(item.id);

    const idle = new CodecPanel(() => videoItem('H.264', '/v/b.mp4'));
    idle.leave();
    expect(invokeMock.mock.calls.filter(([c]) => c === 'transcode_cancel')).toHaveLength(1);
  });

  it('plays an HEVC video anyway on request', () => {
    ffmpegState.available = true;
    const item = videoItem('HEVC');
    const panel = new CodecPanel(() => item);
    panel.playAnyway();
    expect(panel.forced).toBe(true);
    expect(playback).toMatchObject({ id: item.id, paused: false });
    expect(panel.face).toBe('poster');
  });
});
