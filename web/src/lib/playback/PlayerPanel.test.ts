import { render } from 'svelte/server';
import { beforeEach, describe, expect, it, vi } from 'vitest';

// The shared media element is made when playback's module loads, so the fake comes first.
await vi.hoisted(() =>
  import('$lib/testing/playback-fakes').then((fakes) => fakes.installFakeDocument()),
);

import { ffmpegState, resetFfmpegForTests } from '$lib/playback/ffmpeg.svelte';
import MediaBar from '$lib/playback/MediaBar.svelte';
import PlayBadge from '$lib/tabs-tiles-list/PlayBadge.svelte';
import PlayerPanel from '$lib/playback/PlayerPanel.svelte';
import { playback, resetPlaybackForTests, startPlayback } from '$lib/playback/playback.svelte';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
} from '$lib/workspace/workspace.svelte';

// A panel whose last conversion failed with this text, when it is not empty.
const failedConversion = vi.hoisted(() => ({ text: '' }));
vi.mock('$lib/playback/codec-panel.svelte', async (importOriginal) => {
  const actual = await importOriginal<typeof import('$lib/playback/codec-panel.svelte')>();
  class FailedPanel extends actual.CodecPanel {
    constructor(...args: ConstructorParameters<typeof actual.CodecPanel>) {
      super(...args);
      this.convError = failedConversion.text;
    }
  }
  return { ...actual, CodecPanel: FailedPanel };
});

vi.mock('$lib/host-bridge/host', () => ({
  invoke: vi.fn(() => new Promise(() => {})),
  listen: vi.fn(async () => () => {}),
  mediaBase: () => 'http://127.0.0.1:9/t/',
}));

function item(path: string, codec: string | null = null) {
  const created = createMediaItem(path);
  created.codec = codec;
  created.loaded = true;
  workspace.items.push(created);
  workspace.active = workspace.items.length - 1;
  return created;
}

const text = (html: string) =>
  html
    .replace(/<!--[^>]*-->/g, '')
    .replace(/<[^>]+>/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();

beforeEach(() => {
  resetPlaybackForTests();
  resetWorkspaceForTests();
  resetSettingsForTests();
  resetFfmpegForTests();
});

describe('PlayerPanel', () => {
  it('explains an unsupported codec with the translated name and a raw failure', () => {
    appSettings.lang = 'de';
    ffmpegState.available = false;
    ffmpegState.error = 'Could not resolve host';
    const body = render(PlayerPanel, { props: { item: item('/v/a.mov', 'Unkomprimiert') } }).body;
    expect(body).toContain('class="player"');
    expect(body).toContain('role="region"');
    expect(text(body)).toContain(
      'Video-Codec wird nicht direkt unterstützt ' +
        'Videos im Format «Unkomprimiert» kann Halvenmoor nur nach einer Umwandlung abspielen.',
    );
    expect(text(body)).toContain('Could not resolve host');
    expect(body).toMatch(/<button class="primary"[^>]*>\s*FFmpeg herunterladen und umwandeln/);
  });

  it('shows a failed conversion as the heading, one blank and the text, on one line', () => {
    ffmpegState.available = true;
    failedConversion.text = 'No space left on device';
    const body = render(PlayerPanel, { props: { item: item('/v/a.mov', 'ProRes') } }).body;
    failedConversion.text = '';
    expect(body).toContain(
      '<div class="error-text small">Conversion failed: No space left on device</div>',
    );
  });

  it('offers HEVC a plain convert button and "Play anyway", without store links', () => {
    ffmpegState.available = true;
    const body = render(PlayerPanel, { props: { item: item('/v/h.mp4', 'HEVC') } }).body;
    expect(text(body)).toContain('HEVC video (H.265)');
    expect(text(body)).toContain('gstreamer1.0-libav');
    expect(body).toMatch(/<button(?! class="primary")[^>]*>\s*Convert and play/);
    expect(body).toContain('class="link"');
    expect(body).not.toContain('ms-windows-store');
  });

  it('shows the poster for a playable video and the audio card with its pause state', () => {
    const poster = render(PlayerPanel, { props: { item: item('/v/p.mp4', 'H.264') } }).body;
    expect(poster).toContain('class="video-poster"');
    const song = item('/m/s.mp3');
    startPlayback(song);
    const card = render(PlayerPanel, { props: { item: song } }).body;
    expect(card).toContain('title="Pause"');
    expect(card).toContain('&amp;cover');
    expect(card).not.toContain('big-play');
    expect(text(card)).toContain('s.mp3');
  });
});

describe('MediaBar and PlayBadge', () => {
  it('disables the transport without a target', () => {
    item('/v/x.png');
    item('/v/p.mov', 'ProRes');
    workspace.active = 0;
    const body = render(MediaBar).body;
    expect(body).toContain('mediabar idle');
    expect(text(body)).toContain('No audio or video file');
    expect(body.match(/disabled/g)?.length).toBeGreaterThanOrEqual(5);
  });

  it('shows volume 0 as silent while the mute button still offers to mute', () => {
    item('/m/s.mp3');
    appSettings.muted = false;
    appSettings.volume = 0;
    const body = render(MediaBar).body;
    expect(body).toContain('title="Mute"');
    expect(body).toContain('<path d="M16 9l5 6">'); // the crossed-out speaker
  });

  it('marks the badge of the current medium and offers pause while it plays', () => {
    const song = item('/m/s.mp3');
    expect(render(PlayBadge, { props: { item: song } }).body).toMatch(
      /class="play-badge"[^>]*title="Play"/,
    );
    startPlayback(song);
    const body = render(PlayBadge, { props: { item: song, size: 12 } }).body;
    expect(body).toContain('play-badge on');
    expect(body).toContain('title="Pause"');
    expect(body).toContain('width="12"');
    playback.paused = true;
    expect(render(PlayBadge, { props: { item: song } }).body).toContain('title="Play"');
  });
});
