import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '$lib/host-bridge/host';
import {
  addItems,
  answerAheadSettled,
  askFileInfosAhead,
  firstPart,
  laterPart,
  loadFileInfos,
  type FileInfo,
} from '$lib/workspace/items';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import { anyMediaOpen, replaceItemAt } from '$lib/workspace/open-items';
import { pathKey } from '$lib/workspace/paths';
import { setSort } from '$lib/tabs-tiles-list/sorting';
import {
  closeItem,
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
} from '$lib/workspace/workspace.svelte';

vi.mock('$lib/host-bridge/host', () => ({ invoke: vi.fn() }));
const invokeMock = vi.mocked(invoke);
// Counts the keys worked out, which tells how many items a merge looked at.
vi.mock('$lib/workspace/paths', async (original) => {
  const paths = await original<typeof import('$lib/workspace/paths')>();
  return { ...paths, pathKey: vi.fn(paths.pathKey) };
});
const pathKeyMock = vi.mocked(pathKey);

function info(path: string, extra: Partial<FileInfo> = {}): FileInfo {
  return {
    path,
    size: 100,
    modified: 5,
    width: 640,
    height: 480,
    format: 'PNG',
    codec: null,
    error: null,
    ...extra,
  };
}

/** A `files_info` that answers only when the test says so. */
function heldFileInfos() {
  const pending: {
    paths: string[];
    answer: (records: FileInfo[]) => void;
    fail: (e: string) => void;
  }[] = [];
  invokeMock.mockImplementation(
    (_command: string, args?: Record<string, unknown>) =>
      new Promise((answer, fail) => {
        pending.push({ paths: args!.paths as string[], answer: answer as never, fail });
      }),
  );
  return pending;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const names = () => workspace.items.map((item) => item.name);

beforeEach(() => {
  resetWorkspaceForTests();
  resetSettingsForTests();
  invokeMock.mockReset();
});

describe('addItems', () => {
  it('opens a path given twice as one item and shows the first path', async () => {
    invokeMock.mockResolvedValue([]);
    addItems(['/p/b.png', '/p/a.png', '/p/b.png']);
    expect(names()).toEqual(['b.png', 'a.png']);
    expect(workspace.active).toBe(0);
    expect(invokeMock).toHaveBeenCalledWith('files_info', { paths: ['/p/b.png', '/p/a.png'] });
  });

  it('keeps files whose paths differ only in letter case apart', () => {
    invokeMock.mockResolvedValue([]);
    addItems(['/p/a.png', '/p/A.PNG']);
    expect(names()).toEqual(['a.png', 'A.PNG']);
  });

  it('activates the first of paths already open, without loading anything', async () => {
    invokeMock.mockResolvedValue([]);
    addItems(['/p/a.png', '/p/b.png', '/p/c.png']);
    invokeMock.mockClear();
    addItems(['/p/b.png', '/p/a.png']);
    expect(workspace.active).toBe(1);
    expect(names()).toEqual(['a.png', 'b.png', 'c.png']);
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it('sorts new items in at once and again when their file information has arrived', async () => {
    appSettings.sortKey = 'size';
    const pending = heldFileInfos();
    addItems(['/p/b.png', '/p/a.png']);
    expect(names()).toEqual(['a.png', 'b.png']); // sizes are all 0 yet: by name
    expect(workspace.items[workspace.active].name).toBe('b.png');
    pending[0].answer([info('/p/b.png', { size: 1 }), info('/p/a.png', { size: 2 })]);
    await flush();
    expect(names()).toEqual(['b.png', 'a.png']);
    expect(workspace.items[workspace.active].name).toBe('b.png');
  });
});

describe('addItems with more paths than one part', () => {
  const folder = (count: number, name = 'f') =>
    Array.from({ length: count }, (_, i) => `/${name}/${i}.png`);
  const paths = () => workspace.items.map((item) => item.path);

  it('lists the first part at once, the rest in order, then loads them', async () => {
    const big = folder(firstPart + laterPart + 5);
    const pending = heldFileInfos();
    const done = addItems(big);
    expect(paths()).toEqual(big.slice(0, firstPart));
    expect(workspace.active).toBe(0);
    expect(pending).toHaveLength(0);
    await done;
    expect(paths()).toEqual(big);
    expect(workspace.active).toBe(0);
    expect(pending[0].paths[0]).toBe(big[0]);
  });

  it('keeps the item the user moved to, and one closed meanwhile stays closed', async () => {
    invokeMock.mockResolvedValue([]);
    const big = folder(firstPart + 2 * laterPart);
    const done = addItems(big);
    workspace.active = 7;
    const chosen = workspace.items[7].id;
    closeItem(3);
    await flush();
    expect(workspace.items.length).toBeGreaterThan(firstPart);
    expect(workspace.items.length).toBeLessThan(big.length - 1);
    closeItem(5);
    await done;
    const expected = big.filter((_, i) => i !== 3 && i !== 6);
    expect(paths()).toEqual(expected);
    expect(workspace.items[workspace.active].id).toBe(chosen);
  });

  it('takes a path given again in a later part as the same item', async () => {
    invokeMock.mockResolvedValue([]);
    const big = folder(firstPart + 3);
    await addItems([...big, big[1], '/g/new.png', big[firstPart + 1]]);
    expect(paths()).toEqual([...big, '/g/new.png']);
  });

  it('lets a second opening wait, then appends its own files and shows its first', async () => {
    invokeMock.mockResolvedValue([]);
    const big = folder(firstPart + laterPart);
    const first = addItems(big);
    const second = addItems(['/g/a.png', big[firstPart + 10], '/g/b.png']);
    expect(paths()).toEqual(big.slice(0, firstPart));
    expect(workspace.active).toBe(0);
    await Promise.all([first, second]);
    expect(paths()).toEqual([...big, '/g/a.png', '/g/b.png']);
    expect(workspace.items[workspace.active].path).toBe('/g/a.png');
    await addItems([big[5]]);
    expect(workspace.active).toBe(5);
  });

  it('sorts the whole opening once it is in and keeps the active item', async () => {
    appSettings.sortKey = 'name';
    appSettings.sortAsc = false;
    invokeMock.mockResolvedValue([]);
    const big = folder(firstPart + 20);
    await addItems(big);
    const names = workspace.items.map((item) => item.name);
    const collator = new Intl.Collator('de', { numeric: true, sensitivity: 'base' });
    expect(names).toEqual([...names].sort((a, b) => -collator.compare(a, b)));
    expect(workspace.items).toHaveLength(big.length);
    expect(workspace.items[workspace.active].path).toBe(big[0]);
  });
});

describe('anyMediaOpen', () => {
  it('follows adding, closing, sorting and replacing in place', () => {
    invokeMock.mockResolvedValue([]);
    addItems(['/p/b.png', '/p/a.png']);
    expect(anyMediaOpen()).toBe(false);
    addItems(['/p/c.mp3']);
    expect(anyMediaOpen()).toBe(true);
    setSort('name');
    expect(anyMediaOpen()).toBe(true);
    closeItem(workspace.items.findIndex((item) => item.kind === 'audio'));
    expect(anyMediaOpen()).toBe(false);
    replaceItemAt(0, createMediaItem('/p/d.mov'));
    expect(anyMediaOpen()).toBe(true);
    expect(workspace.items.map((item) => item.name)).toEqual(['d.mov', 'b.png']);
  });
});

describe('loadFileInfos', () => {
  it('asks for 64 paths at a time, four at once, and merges each answer as it arrives', async () => {
    const paths = Array.from({ length: 330 }, (_, i) => `/p/${i}.png`);
    const pending = heldFileInfos();
    addItems(paths);
    expect(pending.map((call) => call.paths[0])).toEqual([
      '/p/0.png',
      '/p/64.png',
      '/p/128.png',
      '/p/192.png',
    ]);
    pending[1].answer(pending[1].paths.map((path) => info(path)));
    await flush();
    const loaded = workspace.items.filter((item) => item.loaded);
    expect(loaded.map((item) => item.path)).toEqual(pending[1].paths);
    expect(pending.map((call) => call.paths.length)).toEqual([64, 64, 64, 64, 64]);
    expect(pending[4].paths[0]).toBe('/p/256.png');
    for (const call of pending.slice(0, 5)) call.answer(call.paths.map((path) => info(path)));
    await flush();
    expect(pending.map((call) => call.paths.length)).toEqual([64, 64, 64, 64, 64, 10]);
    pending[5].answer(pending[5].paths.map((path) => info(path)));
    await flush();
    expect(workspace.items.every((item) => item.loaded)).toBe(true);
  });

  it('merges by path, keeps own path and duration, translates the error', async () => {
    appSettings.lang = 'en';
    const pending = heldFileInfos();
    addItems(['/p/a.png', '/p/b.mp4']);
    workspace.items[1].duration = 9;
    pending[0].answer([
      info('/p/b.mp4', { width: 0, height: 0, format: 'MP4', codec: 'HEVC' }),
      info('/p/a.png', { format: '', size: 0, error: 'Bild konnte nicht gelesen werden' }),
      info('/p/gone.png'),
    ]);
    await flush();
    const [a, b] = workspace.items;
    expect(a).toMatchObject({
      path: '/p/a.png',
      format: '',
      error: 'Image could not be read',
      loaded: true,
    });
    expect(b).toMatchObject({
      format: 'MP4',
      codec: 'HEVC',
      width: 0,
      height: 0,
      duration: 9,
      error: null,
    });
    expect(workspace.items).toHaveLength(2);
  });

  it('marks a rejected slice loaded with the rejection’s text, others apart', async () => {
    const paths = Array.from({ length: 65 }, (_, i) => `/p/${i}.png`);
    const pending = heldFileInfos();
    addItems(paths);
    pending[0].fail('Permission denied (os error 13)');
    await flush();
    pending[1].answer([info('/p/64.png')]);
    await flush();
    expect(workspace.items[0]).toMatchObject({
      loaded: true,
      size: 0,
      format: '',
      codec: null,
      error: 'Permission denied (os error 13)',
    });
    expect(workspace.items[64]).toMatchObject({ loaded: true, format: 'PNG', error: null });
  });

  it('does not bring back an item closed while its slice was being answered', async () => {
    const pending = heldFileInfos();
    addItems(['/p/a.png', '/p/b.png']);
    closeItem(0);
    pending[0].answer([info('/p/a.png'), info('/p/b.png')]);
    await flush();
    expect(names()).toEqual(['b.png']);
    expect(workspace.items[0].loaded).toBe(true);
  });

  it('merges a slice into 10,000 items without looking at the others', async () => {
    const paths = Array.from({ length: 10000 }, (_, i) => `/big/${i}.png`);
    const pending = heldFileInfos();
    await addItems(paths);
    pending[0].answer(pending[0].paths.map((path) => info(path)));
    await flush();
    pathKeyMock.mockClear();
    pending[1].answer(pending[1].paths.map((path) => info(path, { size: 7 })));
    await flush();
    expect(pathKeyMock.mock.calls.length).toBeLessThanOrEqual(64);
    const loaded = workspace.items.filter((item) => item.loaded);
    expect(loaded).toHaveLength(128);
    expect(loaded.slice(64).every((item) => item.size === 7)).toBe(true);
    expect(workspace.items[128]).toMatchObject({ loaded: false, size: 0 });
  });

  it('finds its items after sorting, closing and replacing in place meanwhile', async () => {
    const pending = heldFileInfos();
    addItems(['/p/c.png', '/p/a.png', '/p/b.png', '/p/d.png']);
    setSort('name', false); // d c b a, a new array
    appSettings.sortKey = ''; // own order from here on
    closeItem(0); // c b a
    workspace.active = 1;
    const stepped = createMediaItem('/p/e.png');
    replaceItemAt(1, stepped); // c e a
    addItems(['/p/f.png']); // c e a f
    pending[0].answer(['/p/a.png', '/p/b.png', '/p/c.png', '/p/d.png'].map((path) => info(path)));
    pending[1].answer([info('/p/f.png')]);
    await flush();
    expect(names()).toEqual(['c.png', 'e.png', 'a.png', 'f.png']);
    expect(workspace.items.map((item) => item.loaded)).toEqual([true, false, true, true]);
    invokeMock.mockResolvedValue([info('/p/e.png', { size: 3 })]);
    await loadFileInfos(['/p/e.png']);
    expect(workspace.items[1]).toMatchObject({ loaded: true, size: 3 });
  });

  it('never fails, also for an answer that is not a list', async () => {
    invokeMock.mockResolvedValue('nonsense' as never);
    await expect(loadFileInfos(['/p/a.png'])).resolves.toBeUndefined();
  });
});

describe('file information asked ahead of an opening', () => {
  it('the opening of exactly those paths takes the answer instead of asking again', async () => {
    invokeMock.mockResolvedValue([info('/p/a.png'), info('/p/b.png', { width: 20 })]);
    askFileInfosAhead(['/p/a.png', '/p/b.png']);
    invokeMock.mockClear();
    await addItems(['/p/a.png', '/p/b.png']);
    await flush();
    expect(workspace.items.map((item) => [item.loaded, item.width])).toEqual([
      [true, 640],
      [true, 20],
    ]);
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it('an answer still on its way is waited for, and its failure is each path\'s error', async () => {
    const pending = heldFileInfos();
    askFileInfosAhead(['/p/a.png']);
    const done = addItems(['/p/a.png']);
    expect(pending).toHaveLength(1);
    pending[0].fail('Zugriff verweigert');
    await done;
    await flush();
    expect(workspace.items[0].loaded).toBe(true);
    expect(workspace.items[0].error).toBe('Zugriff verweigert');
  });

  it('an opening of other paths asks for its own, and the answer ahead is dropped', async () => {
    const pending = heldFileInfos();
    askFileInfosAhead(['/folder']);
    addItems(['/folder/1.png', '/folder/2.png']);
    expect(pending.map((request) => request.paths)).toEqual([
      ['/folder'],
      ['/folder/1.png', '/folder/2.png'],
    ]);
    void loadFileInfos(['/folder']);
    expect(pending).toHaveLength(3);
  });

  it('tells when the answer ahead is in the items, or dropped', async () => {
    const settled = async () => {
      let done = false;
      void answerAheadSettled().then(() => (done = true));
      await flush();
      return done;
    };
    expect(await settled()).toBe(true); // none asked for
    const pending = heldFileInfos();
    askFileInfosAhead(['/p/a.png']);
    void addItems(['/p/a.png']);
    expect(await settled()).toBe(false);
    pending[0].answer([info('/p/a.png')]);
    expect(await settled()).toBe(true);
    expect(workspace.items[0].loaded).toBe(true);

    askFileInfosAhead(['/folder']);
    expect(await settled()).toBe(false);
    void addItems(['/folder/1.png']);
    expect(await settled()).toBe(true);
    expect(workspace.items[1].loaded).toBe(false);
  });

  it('a large opening drops the answer ahead with its first part, not its last', async () => {
    heldFileInfos();
    askFileInfosAhead(['/big']);
    let settled = false;
    void answerAheadSettled().then(() => (settled = true));
    const paths = Array.from({ length: firstPart + laterPart }, (_, i) => `/big/${i}.png`);
    void addItems(paths);
    await Promise.resolve();
    expect(settled).toBe(true);
    expect(workspace.items).toHaveLength(firstPart);
  });
});
