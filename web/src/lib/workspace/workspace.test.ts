import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyMediaMetadata,
  closeItem,
  createMediaItem,
  resetWorkspaceForTests,
  selectItem,
  showMessage,
  workspace,
} from '$lib/workspace/workspace.svelte';

function openItems(names: string[], active: number) {
  workspace.items = names.map((name) => createMediaItem(`/pics/${name}`));
  workspace.active = active;
}

const activeName = () => workspace.items[workspace.active]?.name;

beforeEach(() => resetWorkspaceForTests());

describe('createMediaItem', () => {
  it.each([
    ['/a/Photo.JPG', 'Photo.JPG', 'jpg', 'image'],
    ['/a/clip.final.MOV', 'clip.final.MOV', 'mov', 'video'],
    ['/a/song.mp3', 'song.mp3', 'mp3', 'audio'],
    ['/a/film.Mp4', 'film.Mp4', 'mp4', 'video'],
    ['/a/.png', '.png', '', 'image'],
    ['/a/README', 'README', '', 'image'],
    ['/a/back\\slash.gif', 'back\\slash.gif', 'gif', 'image'],
    ['relative.bmp', 'relative.bmp', 'bmp', 'image'],
  ])('%s: name %s, ext "%s", kind %s', (path, name, ext, kind) => {
    const item = createMediaItem(path);
    expect(item).toMatchObject({ path, name, ext, kind, loaded: false, codec: null, error: null });
  });

  it('gives every item a new id', () => {
    const first = createMediaItem('/a/x.png');
    const second = createMediaItem('/a/x.png');
    expect(second.id).toBe(first.id + 1);
  });
});

describe('closeItem', () => {
  const cases: {
    what: string;
    active: number;
    close: number;
    shown: string | undefined;
    index: number;
  }[] = [
    { what: 'the active item in the middle', active: 1, close: 1, shown: 'c', index: 1 },
    { what: 'the active last item', active: 3, close: 3, shown: 'c', index: 2 },
    { what: 'an item before the active one', active: 2, close: 0, shown: 'c', index: 1 },
    { what: 'an item after the active one', active: 1, close: 3, shown: 'b', index: 1 },
    { what: 'an index outside the list', active: 1, close: 4, shown: 'b', index: 1 },
    { what: 'a negative index', active: 1, close: -1, shown: 'b', index: 1 },
  ];

  it.each(cases)('closing $what', ({ active, close, shown, index }) => {
    openItems(['a', 'b', 'c', 'd'], active);
    closeItem(close);
    expect(activeName()).toBe(shown);
    expect(workspace.active).toBe(index);
  });

  it('leaves no active item and no single view after the last item', () => {
    openItems(['a'], 0);
    workspace.viewing = true;
    closeItem(0);
    expect(workspace.items).toEqual([]);
    expect(workspace.active).toBe(-1);
    expect(workspace.viewing).toBe(false);
  });
});

describe('selectItem', () => {
  it('clamps to the list and does nothing without items', () => {
    selectItem(3);
    expect(workspace.active).toBe(-1);
    openItems(['a', 'b', 'c'], 0);
    selectItem(7);
    expect(workspace.active).toBe(2);
    selectItem(-2);
    expect(workspace.active).toBe(0);
  });
});

describe('applyMediaMetadata', () => {
  it('stores only known, non-zero values of an item that is still open', () => {
    openItems(['v.mp4'], 0);
    const item = workspace.items[0];
    applyMediaMetadata(item.id, 1920, 0, Number.POSITIVE_INFINITY);
    expect(item).toMatchObject({ width: 0, height: 0, duration: 0 });
    applyMediaMetadata(item.id, 1920, 1080, 12.5);
    expect(item).toMatchObject({ width: 1920, height: 1080, duration: 12.5 });
    applyMediaMetadata(item.id + 1000, 1, 1, 1);
    expect(item).toMatchObject({ width: 1920, height: 1080, duration: 12.5 });
  });
});

describe('showMessage', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('keeps a message five seconds after it was shown, also after an earlier one', () => {
    showMessage('first');
    vi.advanceTimersByTime(3000);
    showMessage('second');
    vi.advanceTimersByTime(4999);
    expect(workspace.message).toBe('second');
    vi.advanceTimersByTime(1);
    expect(workspace.message).toBe('');
  });
});
