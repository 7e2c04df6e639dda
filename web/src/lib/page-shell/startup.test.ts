import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  engineRestart,
  invoke,
  listen,
  onDragDrop,
  reportWorkspace,
  type DragDropEvent,
} from '$lib/host-bridge/host';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import { askEarly, startGateWaitMs, startPage } from '$lib/page-shell/startup';
import { closeStartGateForTests, startGate } from '$lib/page-shell/start-gate.svelte';
import { resetWorkspaceForTests, workspace } from '$lib/workspace/workspace.svelte';
import { isStopped } from '$lib/workspace/stopped-files';
import { resetReportingForTests } from '$lib/workspace/engine-restart.svelte';

vi.mock('$lib/host-bridge/host', () => ({
  engineRestart: vi.fn(),
  reportWorkspace: vi.fn(),
  invoke: vi.fn(),
  listen: vi.fn(),
  onDragDrop: vi.fn(),
}));
const restartMock = vi.mocked(engineRestart);
const reportMock = vi.mocked(reportWorkspace);
const invokeMock = vi.mocked(invoke);
const listenMock = vi.mocked(listen);
const dragMock = vi.mocked(onDragDrop);

let steps: string[];
let openPathsHandler: (payload: unknown) => void;
let dragHandler: (event: DragDropEvent) => void;
const unlistenOpen = vi.fn();
const unlistenDrag = vi.fn();

beforeEach(() => {
  resetSettingsForTests();
  resetWorkspaceForTests();
  resetReportingForTests();
  closeStartGateForTests();
  restartMock.mockReset();
  restartMock.mockReturnValue(null);
  reportMock.mockReset();
  reportMock.mockResolvedValue(null);
  steps = [];
  unlistenOpen.mockReset();
  unlistenDrag.mockReset();
  invokeMock.mockReset();
  invokeMock.mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
    steps.push(command);
    if (command === 'settings_get') return { lang: 'de' } as never;
    if (command === 'startup_paths') return ['/start/a.png'] as never;
    if (command === 'expand_paths') return args.paths as never;
    return [] as never;
  });
  listenMock.mockReset();
  listenMock.mockImplementation(async (event: string, handler: (payload: never) => void) => {
    steps.push(`listen ${event}`);
    openPathsHandler = handler as (payload: unknown) => void;
    return unlistenOpen;
  });
  dragMock.mockReset();
  dragMock.mockImplementation(async (handler) => {
    steps.push('listen drag-drop');
    dragHandler = handler;
    return unlistenDrag;
  });
});

describe('startPage', () => {
  it('asks for the start-up files\' information with their expansion, once', async () => {
    await startPage().done;
    await vi.waitFor(() => expect(workspace.items).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    // The information is asked for as soon as the paths are in, beside the settings.
    expect(steps.slice(0, 2)).toEqual(['settings_get', 'startup_paths']);
    expect(steps.indexOf('files_info')).toBeLessThan(steps.indexOf('expand_paths'));
    expect(steps.filter((step) => step === 'files_info')).toHaveLength(1);
  });

  it('runs start-up paths beside settings, then subscriptions, opening and readiness', async () => {
    await startPage().done;
    expect(steps.filter((step) => step !== 'expand_paths' && step !== 'files_info')).toEqual([
      'settings_get',
      'startup_paths',
      'listen open-paths',
      'listen drag-drop',
      'app_ready',
    ]);
    expect(startGate.open).toBe(true);
    expect(appSettings.lang).toBe('de');
    await vi.waitFor(() =>
      expect(workspace.items.map((item) => item.path)).toEqual(['/start/a.png']),
    );
  });

  it('takes the answers of the first requests sent early, asking nothing twice', async () => {
    askEarly();
    expect(steps).toEqual(['settings_get', 'startup_paths']);
    await startPage().done;
    expect(steps.filter((step) => step === 'settings_get' || step === 'startup_paths')).toEqual([
      'settings_get',
      'startup_paths',
    ]);
    expect(appSettings.lang).toBe('de');
    expect(workspace.items.map((item) => item.path)).toEqual(['/start/a.png']);
  });

  it('shows the page as it is when the opening takes longer than the wait', async () => {
    vi.useFakeTimers();
    try {
      const base = invokeMock.getMockImplementation()!;
      // The expansion of a folder on a disk that does not answer.
      invokeMock.mockImplementation((command: string, args?: Record<string, unknown>) =>
        command === 'expand_paths' ? new Promise<never>(() => {}) : base(command, args),
      );
      const startup = startPage();
      await vi.advanceTimersByTimeAsync(startGateWaitMs - 1);
      expect(startGate.open).toBe(false);
      expect(steps).not.toContain('app_ready');
      await vi.advanceTimersByTimeAsync(1);
      await startup.done;
      expect(startGate.open).toBe(true);
      expect(steps).toContain('app_ready');
    } finally {
      vi.useRealTimers();
    }
  });

  it('opens what "open-paths" and drops bring', async () => {
    await startPage().done;
    openPathsHandler(['/second/b.png', 7]);
    dragHandler({ type: 'drop', paths: ['/dropped/c.png'] });
    await vi.waitFor(() => expect(workspace.items).toHaveLength(3));
    expect(invokeMock).toHaveBeenCalledWith('expand_paths', { paths: ['/second/b.png'] });
  });

  it('goes on with nothing to open when the start-up paths are refused', async () => {
    invokeMock.mockImplementation(async (command: string) => {
      steps.push(command);
      if (command === 'startup_paths') throw 'nope';
      return {} as never;
    });
    await startPage().done;
    expect(steps).toEqual([
      'settings_get',
      'startup_paths',
      'listen open-paths',
      'listen drag-drop',
      'app_ready',
    ]);
  });

  it('reports no readiness when a subscription fails', async () => {
    dragMock.mockRejectedValue('no drag events');
    await startPage().done;
    expect(steps.filter((step) => step !== 'files_info')).toEqual([
      'settings_get',
      'startup_paths',
      'listen open-paths',
    ]);
    // The page shows what it has when the host shows the window by its fallback.
    expect(startGate.open).toBe(true);
  });

  it('after an end of the engine restores the workspace, not the start-up paths', async () => {
    restartMock.mockReturnValue({
      restarted: true,
      workspace: {
        items: ['/w/a.png', '/w/b.png', '/w/c.mp4'],
        active: '/w/b.png',
        openMode: 'tiles',
        viewing: true,
      },
      stopped: ['/w/c.mp4'],
    });
    await startPage().done;
    expect(steps.filter((step) => step !== 'files_info')).toEqual([
      'settings_get',
      'listen open-paths',
      'listen drag-drop',
      'app_ready',
    ]);
    expect(workspace.items.map((item) => item.path)).toEqual(['/w/a.png', '/w/b.png', '/w/c.mp4']);
    expect(workspace.active).toBe(1);
    expect(appSettings.openMode).toBe('tiles');
    expect(workspace.viewing).toBe(true);
    expect(workspace.message).toBe('Die Anzeige musste neu gestartet werden.');
    expect(isStopped({ path: '/w/c.mp4' })).toBe(true);
    expect(isStopped({ path: '/w/a.png' })).toBe(false);
  });

  it('after an end before any report starts as at launch, saying it restarted', async () => {
    restartMock.mockReturnValue({ restarted: true, workspace: null, stopped: [] });
    await startPage().done;
    expect(steps).toContain('startup_paths');
    expect(workspace.message).toBe('Die Anzeige musste neu gestartet werden.');
  });

  it('starting afresh opens nothing and says nothing', async () => {
    restartMock.mockReturnValue({
      restarted: false,
      workspace: { items: [], active: null, openMode: 'tabs', viewing: false },
      stopped: ['/w/c.mp4'],
    });
    await startPage().done;
    expect(steps).not.toContain('startup_paths');
    expect(workspace.items).toEqual([]);
    expect(workspace.message).toBe('');
    expect(isStopped({ path: '/w/c.mp4' })).toBe(true);
  });

  it('removes both subscriptions when stopped, also one made after the stop', async () => {
    const running = startPage();
    await vi.waitFor(() => expect(steps).toContain('listen open-paths'));
    running.stop();
    await running.done;
    expect(unlistenOpen).toHaveBeenCalledOnce();
    expect(unlistenDrag).toHaveBeenCalledOnce();
  });
});
