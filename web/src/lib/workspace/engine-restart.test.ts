import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke, reportWorkspace, type WorkspaceReport } from '$lib/host-bridge/host';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import {
  listReportedAtOnce,
  listReportIntervalMs,
  resetReportingForTests,
  restoreWorkspace,
  workspaceChanged,
} from '$lib/workspace/engine-restart.svelte';
import { addItems } from '$lib/workspace/items';
import { closeItem, resetWorkspaceForTests, workspace } from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({ invoke: vi.fn(), reportWorkspace: vi.fn() }));
const invokeMock = vi.mocked(invoke);
const reportMock = vi.mocked(reportWorkspace);

const paths = () => workspace.items.map((item) => item.path);
const reports = () => reportMock.mock.calls.map(([report]) => report);
const lastReport = (): WorkspaceReport | undefined => reports().at(-1);
const settle = () => new Promise<void>((resolve) => queueMicrotask(resolve));
const small = (active: string, openMode: string, viewing: boolean, lang: string) => ({
  active,
  openMode,
  viewing,
  lang,
});

beforeEach(() => {
  resetSettingsForTests();
  resetWorkspaceForTests();
  resetReportingForTests();
  invokeMock.mockReset();
  invokeMock.mockImplementation(async (_command: string, args: Record<string, unknown> = {}) =>
    ((args.paths as string[]) ?? []).map((path) => ({
      path,
      size: 1,
      modified: 0,
      width: 8,
      height: 8,
      format: 'PNG',
      codec: null,
      error: null,
    })) as never,
  );
  reportMock.mockReset();
  reportMock.mockResolvedValue(null);
});

afterEach(() => {
  vi.useRealTimers();
});

describe('restoreWorkspace', () => {
  it('brings back the items in order, the active one, the mode and the single view', async () => {
    restoreWorkspace({
      items: ['/a/3.png', '/a/1.png', '/a/2.png'],
      active: '/a/2.png',
      openMode: 'list',
      viewing: true,
    });
    expect(paths()).toEqual(['/a/3.png', '/a/1.png', '/a/2.png']);
    expect(workspace.active).toBe(2);
    expect(appSettings.openMode).toBe('list');
    expect(workspace.viewing).toBe(true);
    await vi.waitFor(() => expect(workspace.items.every((item) => item.loaded)).toBe(true));
    // The user's own order stays (no sort key).
    expect(paths()).toEqual(['/a/3.png', '/a/1.png', '/a/2.png']);
  });

  it.each([
    {
      what: 'an active file the list had not caught up with joins at the end',
      saved: { items: ['/a.png'], active: '/new.png', openMode: 'tabs', viewing: false },
      items: ['/a.png', '/new.png'],
      active: 1,
      viewing: false,
    },
    {
      what: 'a path given twice is one item',
      saved: {
        items: ['/a.png', '/b.png', '/a.png'],
        active: '/a.png',
        openMode: 'tabs',
        viewing: false,
      },
      items: ['/a.png', '/b.png'],
      active: 0,
      viewing: false,
    },
    {
      what: 'the single view flag counts only in an overview',
      saved: { items: ['/a.png'], active: '/a.png', openMode: 'tabs', viewing: true },
      items: ['/a.png'],
      active: 0,
      viewing: false,
    },
    {
      what: 'no active path activates the first item',
      saved: { items: ['/a.png', '/b.png'], active: null, openMode: 'tabs', viewing: false },
      items: ['/a.png', '/b.png'],
      active: 0,
      viewing: false,
    },
    {
      what: 'nothing saved leaves the page empty',
      saved: { items: [], active: null, openMode: 'tiles', viewing: true },
      items: [],
      active: -1,
      viewing: false,
    },
  ])('$what', ({ saved, items, active, viewing }) => {
    restoreWorkspace(saved);
    expect(paths()).toEqual(items);
    expect(workspace.active).toBe(active);
    expect(workspace.viewing).toBe(viewing);
  });

  it('keeps the mode of the settings when the saved one is unknown', () => {
    appSettings.openMode = 'tiles';
    restoreWorkspace({ items: ['/a.png'], active: '/a.png', openMode: 'grid', viewing: false });
    expect(appSettings.openMode).toBe('tiles');
  });
});

describe('workspaceChanged', () => {
  it('sends the list with the first report, then only the active item and mode', async () => {
    appSettings.lang = 'de';
    await addItems(['/a.png', '/b.png']);
    workspaceChanged();
    workspaceChanged(); // one task, one report
    await settle();
    expect(reports()).toEqual([
      { ...small('/a.png', 'tabs', false, 'de'), items: ['/a.png', '/b.png'] },
    ]);

    workspace.active = 1;
    workspaceChanged();
    await settle();
    // The shown file reaches the host at once, before the engine draws it.
    expect(lastReport()).toEqual(small('/b.png', 'tabs', false, 'de'));

    // Nothing new, nothing sent.
    workspaceChanged();
    await settle();
    expect(reports()).toHaveLength(2);
  });

  it('sends a short list with every change', async () => {
    await addItems(['/a.png']);
    workspaceChanged();
    await settle();
    await addItems(['/b.png']);
    workspaceChanged();
    await settle();
    closeItem(0);
    workspaceChanged();
    await settle();
    expect(reports().map((report) => report.items)).toEqual([
      ['/a.png'],
      ['/a.png', '/b.png'],
      ['/b.png'],
    ]);
  });

  it('sends a long list no more often than the interval, and the last one in the end', async () => {
    const folder = Array.from({ length: listReportedAtOnce + 1 }, (_, i) => `/big/${i}.png`);
    await addItems(folder);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    workspaceChanged();
    await settle();
    expect(lastReport()?.items).toHaveLength(folder.length);

    await addItems(['/b.png']);
    workspaceChanged();
    await settle();
    // The new active item goes at once; the list waits for its turn.
    expect(lastReport()).toEqual(small('/b.png', 'tabs', false, 'en'));
    closeItem(0);
    workspaceChanged();
    await settle();
    expect(reports().filter((report) => report.items)).toHaveLength(1);

    vi.advanceTimersByTime(listReportIntervalMs);
    await settle();
    const last = lastReport();
    expect(last?.active).toBe('/b.png');
    expect(last?.items).toEqual([...folder.slice(1), '/b.png']);
    expect(reports().filter((report) => report.items)).toHaveLength(2);
  });

  it('tells the host the overview and its single view apart', async () => {
    await addItems(['/a.png']);
    workspaceChanged();
    await settle();
    appSettings.openMode = 'tiles';
    workspace.viewing = true;
    workspaceChanged();
    await settle();
    expect(lastReport()).toEqual(small('/a.png', 'tiles', true, 'en'));
  });
});
