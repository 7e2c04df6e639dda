import { beforeEach, describe, expect, it } from 'vitest';
import { dragStarted, dropItem, edgeScroll, pastMiddle } from '$lib/tabs-tiles-list/reorderable';
import { appSettings, resetSettingsForTests } from '$lib/settings/settings.svelte';
import { applySort } from '$lib/tabs-tiles-list/sorting';
import {
  createMediaItem,
  resetWorkspaceForTests,
  workspace,
} from '$lib/workspace/workspace.svelte';

const names = () => workspace.items.map((item) => item.name);
const idOf = (name: string) => workspace.items.find((item) => item.name === name)!.id;

function open(...files: string[]) {
  workspace.items = files.map((name) => createMediaItem(`/p/${name}`));
  workspace.active = 0;
}

beforeEach(() => {
  resetSettingsForTests();
  resetWorkspaceForTests();
});

describe('drag geometry', () => {
  it.each([
    [5, 3, false],
    [0, 5.9, false],
    [6, 0, true],
    [-4, -5, true],
  ])('a move of (%s, %s) starts a drag: %s', (dx, dy, started) => {
    expect(dragStarted(dx, dy)).toBe(started);
  });

  it('compares with the middle along the axis only', () => {
    const box = { left: 100, top: 0, right: 200, bottom: 40 };
    expect(pastMiddle('x', box, 151, 0)).toBe(true);
    expect(pastMiddle('x', box, 150, 39)).toBe(false);
    expect(pastMiddle('y', box, 199, 21)).toBe(true);
    expect(pastMiddle('y', box, 199, 20)).toBe(false);
  });

  it('scrolls 16 pixels toward an edge within 36 pixels, only where it can scroll', () => {
    const box = { left: 0, top: 100, right: 500, bottom: 400 };
    const both = { x: true, y: true };
    expect(edgeScroll(box, both, 250, 120)).toEqual({ x: 0, y: -16 });
    expect(edgeScroll(box, both, 490, 399)).toEqual({ x: 16, y: 16 });
    expect(edgeScroll(box, both, 250, 136)).toEqual({ x: 0, y: 0 });
    expect(edgeScroll(box, { x: false, y: true }, 5, 250)).toEqual({ x: 0, y: 0 });
  });
});

describe('dropping', () => {
  it('moves the first of five behind the last, switches to the own order, keeps the active', () => {
    open('a.png', 'b.png', 'c.png', 'd.png', 'e.png');
    appSettings.sortKey = 'name';
    workspace.active = 2;
    dropItem({ sourceId: idOf('a.png'), markedId: idOf('e.png'), after: true });
    expect(names()).toEqual(['b.png', 'c.png', 'd.png', 'e.png', 'a.png']);
    expect(appSettings.sortKey).toBe('');
    expect(workspace.items[workspace.active].name).toBe('c.png');
  });

  it.each([
    { what: 'the left half of its right-hand neighbour', marked: 'b.png', after: false },
    { what: 'its own left half', marked: 'a.png', after: false },
    { what: 'its own right half', marked: 'a.png', after: true },
  ])('leaves order and sort key on $what', ({ marked, after }) => {
    open('a.png', 'b.png', 'c.png');
    appSettings.sortKey = 'size';
    dropItem({ sourceId: idOf('a.png'), markedId: idOf(marked), after });
    expect(names()).toEqual(['a.png', 'b.png', 'c.png']);
    expect(appSettings.sortKey).toBe('size');
  });

  it('moves the dragged file even when the list was re-sorted during the drag', () => {
    open('c.png', 'a.png', 'b.png');
    const drag = { sourceId: idOf('c.png'), markedId: idOf('a.png'), after: false };
    appSettings.sortKey = 'name';
    applySort(); // file information arrived meanwhile: a, b, c
    dropItem(drag);
    expect(names()).toEqual(['c.png', 'a.png', 'b.png']);
  });

  it('does nothing when the dragged or the marked file was closed meanwhile', () => {
    open('a.png', 'b.png', 'c.png');
    const drag = { sourceId: idOf('a.png'), markedId: idOf('c.png'), after: true };
    workspace.items.splice(2, 1);
    dropItem(drag);
    expect(names()).toEqual(['a.png', 'b.png']);
  });
});
