import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ask, invoke, openDialog } from '$lib/host-bridge/host';
import { resetFoldersForTests } from '$lib/workspace/folders.svelte';
import {
  dialogFilters,
  handleDragDrop,
  openFilesDialog,
  openFolderDialog,
  openPaths,
  pastedImageName,
  pasteFromClipboard,
} from '$lib/workspace/opening';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import { resetWorkspaceForTests, workspace } from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({ invoke: vi.fn(), ask: vi.fn(), openDialog: vi.fn() }));
const invokeMock = vi.mocked(invoke);
const askMock = vi.mocked(ask);
const dialogMock = vi.mocked(openDialog);

type Handler = (args: Record<string, unknown>) => unknown;

/** Answers commands from a table; a thrown text becomes a rejection. */
function serve(handlers: Record<string, Handler>) {
  invokeMock.mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
    const handler = handlers[command];
    return (handler ? handler(args) : null) as never;
  });
}

/** expand_paths from a table of given path to its files. */
const expandFrom = (table: Record<string, string[]>) => (args: Record<string, unknown>) =>
  (args.paths as string[]).flatMap((path) => table[path] ?? []);

const calls = (command: string) =>
  invokeMock.mock.calls.filter(([name]) => name === command).map(([, args]) => args);
const names = () => workspace.items.map((item) => item.name);
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  resetWorkspaceForTests();
  resetSettingsForTests();
  resetFoldersForTests();
  invokeMock.mockReset();
  askMock.mockReset();
  dialogMock.mockReset();
});

describe('openPaths in this window', () => {
  it('adds a dropped folder’s files in one expansion, first active, overview', async () => {
    appSettings.openMode = 'tiles';
    workspace.viewing = true;
    serve({
      expand_paths: expandFrom({ '/f': ['/f/a2.png', '/f/a10.png'] }),
      files_info: () => [],
    });
    handleDragDrop({ type: 'drop', paths: ['/f'] });
    await flush();
    expect(calls('expand_paths')).toEqual([{ paths: ['/f'] }]);
    expect(names()).toEqual(['a2.png', 'a10.png']);
    expect(workspace.active).toBe(0);
    expect(workspace.viewing).toBe(false);
  });

  it('reports when nothing supported was found', async () => {
    serve({ expand_paths: () => [] });
    await openPaths(['/f/notes.txt']);
    expect(workspace.message).toBe('No supported files found.');
    expect(workspace.items).toEqual([]);
  });

  it('shows a rejected expansion’s text unchanged and keeps the items', async () => {
    serve({ expand_paths: expandFrom({ '/a.png': ['/a.png'] }), files_info: () => [] });
    await openPaths(['/a.png']);
    invokeMock.mockRejectedValue('Permission denied (os error 13)');
    await openPaths(['/b.png']);
    expect(workspace.message).toBe('Permission denied (os error 13)');
    expect(names()).toEqual(['a.png']);
  });

  it('does nothing for an empty list', async () => {
    await openPaths([]);
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it('lets the opening answered last decide the active item', async () => {
    let answerSlow: (files: string[]) => void = () => {};
    invokeMock.mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
      if (command !== 'expand_paths') return [] as never;
      const paths = args.paths as string[];
      if (paths[0] === '/slow.png')
        return new Promise((resolve) => (answerSlow = resolve as never));
      return paths as never;
    });
    const slow = openPaths(['/slow.png']);
    await openPaths(['/fast.png']);
    answerSlow(['/slow.png']);
    await slow;
    expect(names()).toEqual(['fast.png', 'slow.png']);
    expect(workspace.items[workspace.active].name).toBe('slow.png');
  });
});

describe('openPaths in mode "window"', () => {
  const tenPaths = Array.from({ length: 10 }, (_, i) => `/p/${i + 1}.png`);
  const identity = Object.fromEntries(tenPaths.map((path) => [path, [path]]));

  beforeEach(() => {
    appSettings.openMode = 'window';
  });

  it('opens the first file here and asks before 9 new windows; No opens none', async () => {
    serve({ expand_paths: expandFrom(identity), folder_images: () => [], files_info: () => [] });
    askMock.mockResolvedValue(false);
    appSettings.lang = 'de';
    await openPaths(tenPaths);
    expect(calls('expand_paths')).toHaveLength(10);
    expect(names()).toEqual(['1.png']);
    expect(askMock).toHaveBeenCalledWith('9 neue Fenster öffnen?', {
      title: 'Tarqel Halvenmoor',
      kind: 'warning',
    });
    expect(calls('open_in_new_instance')).toEqual([]);
  });

  it('opens the remaining windows after Yes', async () => {
    serve({ expand_paths: expandFrom(identity), folder_images: () => [], files_info: () => [] });
    askMock.mockResolvedValue(true);
    await openPaths(tenPaths);
    expect(calls('open_in_new_instance')).toEqual([{ paths: tenPaths.slice(1) }]);
  });

  it('starts 8 new processes without a question', async () => {
    serve({ expand_paths: expandFrom(identity), folder_images: () => [], files_info: () => [] });
    await openPaths(tenPaths.slice(0, 9));
    expect(askMock).not.toHaveBeenCalled();
    expect(calls('open_in_new_instance')).toEqual([{ paths: tenPaths.slice(1, 9) }]);
  });

  it('hands a path to a new process when this window already shows a file', async () => {
    serve({
      expand_paths: expandFrom({ ...identity, '/d': ['/d/x.png'] }),
      folder_images: () => [],
      files_info: () => [],
    });
    await openPaths(['/p/1.png']);
    await openPaths(['/d']);
    expect(names()).toEqual(['1.png']);
    expect(calls('open_in_new_instance')).toEqual([{ paths: ['/d'] }]);
  });

  it('opens here the only path that expands to a file and nothing else', async () => {
    serve({
      expand_paths: expandFrom({ '/b': ['/b/first.png', '/b/second.png'] }),
      folder_images: () => ['/b/first.png', '/b/second.png'],
      files_info: () => [],
    });
    await openPaths(['/a', '/b', '/c']);
    expect(names()).toEqual(['first.png']);
    expect(calls('folder_images')).toEqual([{ path: '/b/first.png' }]);
    expect(calls('open_in_new_instance')).toEqual([]);
    expect(workspace.message).toBe('');
  });

  it('reports when no path yields a file', async () => {
    serve({ expand_paths: () => [] });
    await openPaths(['/a', '/b']);
    expect(workspace.message).toBe('No supported files found.');
  });

  it('shows a failed hand-over as a message', async () => {
    serve({
      expand_paths: expandFrom(identity),
      folder_images: () => [],
      files_info: () => [],
      open_in_new_instance: () => Promise.reject('Resource temporarily unavailable (os error 11)'),
    });
    await openPaths(tenPaths.slice(0, 2));
    expect(workspace.message).toBe('Resource temporarily unavailable (os error 11)');
  });
});

describe('pasteFromClipboard', () => {
  it.each([
    ['de', 'Zwischenablage 2026-03-02 06.05.09'],
    ['en', 'Clipboard 2026-03-02 06.05.09'],
  ] as const)('names a pasted picture in %s', (lang, expected) => {
    appSettings.lang = lang;
    expect(pastedImageName(new Date(2026, 2, 2, 6, 5, 9))).toBe(expected);
  });

  it('opens what the clipboard gave', async () => {
    serve({
      clipboard_paste: () => ['/tmp/x.png'],
      expand_paths: (args) => args.paths,
      files_info: () => [],
    });
    await pasteFromClipboard();
    expect(calls('clipboard_paste')[0]).toEqual({
      name: expect.stringMatching(/^Clipboard \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d$/),
    });
    expect(names()).toEqual(['x.png']);
  });

  it.each([
    [() => [], 'The clipboard contains neither an image nor files.'],
    [() => Promise.reject('OSError (5): Zugriff verweigert'), 'OSError (5): Zugriff verweigert'],
  ])('shows a message when nothing can be opened', async (paste, expected) => {
    serve({ clipboard_paste: paste });
    await pasteFromClipboard();
    expect(workspace.message).toBe(expected);
  });
});

describe('dialogs', () => {
  it('offers the three filters in the current language', () => {
    appSettings.lang = 'en';
    expect(dialogFilters()).toEqual([
      {
        name: 'All supported files',
        extensions: ['png', 'jpg', 'jpeg', 'bmp', 'gif', 'tif', 'tiff', 'mp3', 'mp4', 'mov'],
      },
      { name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'bmp', 'gif', 'tif', 'tiff'] },
      { name: 'Audio and video', extensions: ['mp3', 'mp4', 'mov'] },
    ]);
  });

  it('opens the chosen files and folder, and nothing when cancelled or failing', async () => {
    serve({ expand_paths: (args) => args.paths, files_info: () => [] });
    dialogMock.mockResolvedValueOnce(['/a.png', '/b.png']);
    await openFilesDialog();
    expect(dialogMock).toHaveBeenLastCalledWith({ multiple: true, filters: dialogFilters() });
    dialogMock.mockResolvedValueOnce(null);
    await openFilesDialog();
    dialogMock.mockRejectedValueOnce('no portal');
    await openFolderDialog();
    dialogMock.mockResolvedValueOnce(['/c.png']);
    await openFolderDialog();
    expect(dialogMock).toHaveBeenLastCalledWith({ directory: true });
    expect(calls('expand_paths')).toEqual([{ paths: ['/a.png', '/b.png'] }, { paths: ['/c.png'] }]);
    expect(workspace.message).toBe('');
  });
});

describe('drag and drop', () => {
  it('shows the overlay while dragging and opens nothing for an empty drop', () => {
    handleDragDrop({ type: 'enter', paths: ['/a.png'] });
    expect(workspace.dragging).toBe(true);
    handleDragDrop({ type: 'over' });
    expect(workspace.dragging).toBe(true);
    handleDragDrop({ type: 'leave' });
    expect(workspace.dragging).toBe(false);
    handleDragDrop({ type: 'enter', paths: [] });
    handleDragDrop({ type: 'drop', paths: [] });
    expect(workspace.dragging).toBe(false);
    expect(invokeMock).not.toHaveBeenCalled();
  });
});
