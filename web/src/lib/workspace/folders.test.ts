import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '$lib/host-bridge/host';
import {
  cachedFolderList,
  folderListReuseMs,
  folderPosition,
  itemPosition,
  loadFolderList,
  navigate,
  resetFoldersForTests,
  stepInFolder,
  stepItem,
} from '$lib/workspace/folders.svelte';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import {
  activeItem,
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
} from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({ invoke: vi.fn() }));
const invokeMock = vi.mocked(invoke);

const folder = (count: number, dir = '/f') =>
  Array.from({ length: count }, (_, i) => `${dir}/${String(i + 1).padStart(2, '0')}.png`);

function open(paths: string[], active = 0) {
  workspace.items = paths.map((path) => createMediaItem(path));
  workspace.active = active;
}

/** `folder_images` answers from a table of folders; `files_info` with nothing. */
function serveFolders(folders: Record<string, string[]>) {
  invokeMock.mockImplementation((command: string, args?: Record<string, unknown>) => {
    if (command !== 'folder_images') return Promise.resolve([] as never);
    const path = args!.path as string;
    const list = folders[path.slice(0, path.lastIndexOf('/'))];
    return list
      ? Promise.resolve(list as never)
      : Promise.reject('No such file or directory (os error 2)');
  });
}

const folderRequests = () =>
  invokeMock.mock.calls.filter(([command]) => command === 'folder_images');
const shownPaths = () => workspace.items.map((item) => item.path);

beforeEach(() => {
  resetWorkspaceForTests();
  resetSettingsForTests();
  resetFoldersForTests();
  invokeMock.mockReset();
});

describe('mode "window", one file in a folder of ten', () => {
  beforeEach(async () => {
    appSettings.openMode = 'window';
    serveFolders({ '/f': folder(10) });
    open(['/f/04.png']);
    await loadFolderList('/f/04.png');
  });

  it('shows the folder position and steps by replacing the item with a new id', () => {
    expect(itemPosition()).toEqual({ position: 4, count: 10 });
    const before = activeItem()!.id;
    stepItem(1);
    expect(shownPaths()).toEqual(['/f/05.png']);
    expect(activeItem()!.id).not.toBe(before);
    expect(itemPosition()).toEqual({ position: 5, count: 10 });
    expect(invokeMock).toHaveBeenCalledWith('files_info', { paths: ['/f/05.png'] });
  });

  it('wraps around at both ends of the folder', () => {
    open(['/f/10.png']);
    stepItem(1);
    expect(shownPaths()).toEqual(['/f/01.png']);
    stepItem(-1);
    expect(shownPaths()).toEqual(['/f/10.png']);
  });
});

describe('stepInFolder', () => {
  it('activates a neighbour that is open instead of replacing', () => {
    open(['/f/03.png', '/f/02.png'], 1);
    stepInFolder(activeItem()!, folder(5), 1);
    expect(shownPaths()).toEqual(['/f/03.png', '/f/02.png']);
    expect(workspace.active).toBe(0);
  });

  it('replaces the active item in place by a neighbour that is not open', () => {
    open(['/g/x.png', '/f/02.png', '/h/y.png'], 1);
    stepInFolder(activeItem()!, folder(5), -1);
    expect(shownPaths()).toEqual(['/g/x.png', '/f/01.png', '/h/y.png']);
    expect(workspace.active).toBe(1);
  });

  it('goes to the first entry for an item that is no longer in its folder list', () => {
    open(['/f/gone.png']);
    stepInFolder(activeItem()!, folder(5), 1);
    expect(shownPaths()).toEqual(['/f/01.png']);
  });

  it('tells files apart that differ only in letter case', () => {
    open(['/f/a.png']);
    stepInFolder(activeItem()!, ['/f/A.png', '/f/a.png', '/f/b.png'], 1);
    expect(shownPaths()).toEqual(['/f/b.png']);
  });
});

describe('stepItem outside folder navigation', () => {
  it('wraps through the items and does nothing with one item', () => {
    appSettings.openMode = 'tabs';
    open(['/a/1.png', '/b/2.png', '/c/3.png'], 2);
    stepItem(1);
    expect(workspace.active).toBe(0);
    stepItem(-1);
    expect(workspace.active).toBe(2);
    open(['/a/1.png']);
    stepItem(1);
    expect(workspace.active).toBe(0);
  });
});

describe('navigate', () => {
  it('follows the folder in mode "tabs" when it holds several files', async () => {
    serveFolders({ '/f': folder(5) });
    open(['/f/02.png', '/g/z.png'], 0);
    await navigate(1);
    expect(shownPaths()).toEqual(['/f/03.png', '/g/z.png']);
  });

  it('steps through the items when every folder holds one file or cannot be read', async () => {
    serveFolders({ '/a': ['/a/1.png'], '/b': ['/b/2.png'] });
    open(['/a/1.png', '/b/2.png', '/c/3.png'], 1);
    await navigate(1);
    expect(workspace.active).toBe(2);
    await navigate(1);
    expect(workspace.active).toBe(0);
    expect(cachedFolderList('/c/3.png')).toEqual([]);
  });

  it('drops the step when another item became active while the list was asked for', async () => {
    serveFolders({ '/f': folder(5) });
    open(['/f/02.png', '/g/z.png'], 0);
    const step = navigate(1);
    workspace.active = 1;
    await step;
    expect(shownPaths()).toEqual(['/f/02.png', '/g/z.png']);
    expect(workspace.active).toBe(1);
  });
});

describe('positions', () => {
  it('has no position with one item outside folder navigation', () => {
    open(['/f/02.png']);
    expect(itemPosition()).toBeNull();
    expect(folderPosition()).toBeNull();
  });

  it('gives the tab position in mode "tabs" and the folder position separately', async () => {
    serveFolders({ '/f': folder(5) });
    open(['/f/02.png', '/g/z.png'], 0);
    await loadFolderList('/f/02.png');
    expect(itemPosition()).toEqual({ position: 1, count: 2 });
    expect(folderPosition()).toEqual({ position: 2, count: 5 });
  });

  it('has no folder position for an item missing from its list', async () => {
    serveFolders({ '/f': folder(5) });
    open(['/f/gone.png']);
    await loadFolderList('/f/gone.png');
    expect(folderPosition()).toBeNull();
  });
});

describe('loadFolderList', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'performance'] }));
  afterEach(() => vi.useRealTimers());

  it('reuses a list for up to 3000 ms and asks again afterwards', async () => {
    serveFolders({ '/f': folder(3) });
    await loadFolderList('/f/01.png');
    vi.advanceTimersByTime(folderListReuseMs - 1);
    expect(await loadFolderList('/f/02.png')).toEqual(folder(3));
    expect(folderRequests()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    await loadFolderList('/f/02.png');
    expect(folderRequests()).toHaveLength(2);
    expect(folderRequests()[1][1]).toEqual({ path: '/f/02.png' });
  });

  it('caches a rejected folder as empty', async () => {
    serveFolders({});
    expect(await loadFolderList('/x/1.png')).toEqual([]);
    await loadFolderList('/x/1.png');
    expect(folderRequests()).toHaveLength(1);
  });

  it('asks twice when a second call comes before the first answer', async () => {
    serveFolders({ '/f': folder(3) });
    await Promise.all([loadFolderList('/f/01.png'), loadFolderList('/f/02.png')]);
    expect(folderRequests()).toHaveLength(2);
  });
});
