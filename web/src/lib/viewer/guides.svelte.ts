// Guides and rulers of the image viewer.
//
// `guidesByItem` keeps each item's guides for as long as the page runs, also after the item is
// closed: a file opened again is a new item with a new id and starts without guides. Guide
// values are whole image pixels of the picture as displayed (after rotation), measured from its
// top-left corner; they may lie outside the picture. A guide is named by its axis and its index
// in that axis's list. The ruler functions below are plain arithmetic for the ruler canvases.
// Page thread only.

import { appSettings } from '$lib/settings/settings.svelte';

export type GuideAxis = 'x' | 'y';

/** `x`: vertical guides, from the left edge; `y`: horizontal guides, from the top edge. */
export interface GuideRecord {
  x: number[];
  y: number[];
}

export interface GuideRef {
  axis: GuideAxis;
  index: number;
}

/** Item id -> its guides. Records are reactive; the map itself is not read by any view. */
export const guidesByItem = new Map<number, GuideRecord>();

/** The item's guide record, created empty when missing. */
export function guidesOf(id: number): GuideRecord {
  const record = guidesByItem.get(id);
  if (record) return record;
  const created: GuideRecord = $state({ x: [], y: [] });
  guidesByItem.set(id, created);
  return created;
}

export function hasGuides(id: number): boolean {
  const record = guidesByItem.get(id);
  return record !== undefined && record.x.length + record.y.length > 0;
}

export function clearGuides(id: number): void {
  const record = guidesByItem.get(id);
  if (!record) return;
  record.x.length = 0;
  record.y.length = 0;
}

export function toggleRulers(): void {
  appSettings.rulers = !appSettings.rulers;
}

export function toggleGuides(): void {
  appSettings.guides = !appSettings.guides;
}

/** The guide's value, or undefined when its entry no longer exists. */
export function guideValue(record: GuideRecord, guide: GuideRef): number | undefined {
  const list = record[guide.axis];
  return guide.index >= 0 && guide.index < list.length ? list[guide.index] : undefined;
}

/**
 * Removes the selected guide, unless there is none, guides are hidden or the selection points
 * past its list (after "Hilfslinien löschen"). True when one was removed.
 */
export function deleteGuide(record: GuideRecord, selected: GuideRef | null): boolean {
  if (!selected || !appSettings.guides) return false;
  if (guideValue(record, selected) === undefined) return false;
  record[selected.axis].splice(selected.index, 1);
  return true;
}

/** Image pixel under a viewer coordinate, for the picture edge at `origin` and `scale`. */
export function imagePixelAt(coordinate: number, origin: number, scale: number): number {
  return Math.round((coordinate - origin) / scale);
}

/** The viewer coordinate (whole CSS pixels) at which a guide value is drawn. */
export function guideOffset(value: number, origin: number, scale: number): number {
  return Math.round(origin + value * scale);
}

/** A release at this point drops the guide: outside the viewer area, over a ruler included. */
export function outsideArea(x: number, y: number, width: number, height: number): boolean {
  return x < 0 || y < 0 || x > width || y > height;
}

/** The tip shown while a guide is dragged, "X: 500 px"; never translated. */
export function guideTip(axis: GuideAxis, value: number | undefined): string {
  return `${axis.toUpperCase()}: ${value ?? ''} px`;
}

// ---- rulers -------------------------------------------------------------------------------

/** Ruler steps in image pixels. */
export const rulerSteps = [
  1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000,
] as const;

/** Thickness of a ruler strip, CSS pixels. */
export const rulerThickness = 20;

export interface RulerScale {
  /** Image pixels between labelled ticks. */
  major: number;
  /** Minor ticks per major step. */
  subdivision: number;
}

/** Labelled ticks at least 64 CSS pixels apart, minor ticks at least 5. */
export function rulerScale(scale: number): RulerScale {
  const major = rulerSteps.find((step) => step * scale >= 64) ?? rulerSteps[rulerSteps.length - 1];
  const subdivision =
    [10, 5, 2].find((m) => major % m === 0 && (major / m) * scale >= 5) ?? 1;
  return { major, subdivision };
}

export interface RulerTick {
  /** CSS pixels along the strip, at the centre of a device pixel column. */
  at: number;
  /** 20 for a labelled tick, 8 for the half step, else 4. */
  length: number;
  /** The image pixel a labelled tick stands for. */
  label?: number;
}

/**
 * Ticks of a strip `length` CSS pixels long whose image edge lies at `origin`. Empty for a scale
 * that is not a positive number, which would make the loop endless.
 */
export function rulerTicks(length: number, origin: number, scale: number): RulerTick[] {
  if (!(scale > 0) || !Number.isFinite(scale) || !Number.isFinite(origin)) return [];
  const { major, subdivision } = rulerScale(scale);
  const minor = major / subdivision;
  const first = Math.floor(-origin / scale / minor);
  const last = Math.ceil((length - origin) / scale / minor);
  const ticks: RulerTick[] = [];
  for (let i = first; i <= last; i += 1) {
    const value = i * minor || 0; // never -0
    const at = guideOffset(value, origin, scale) + 0.5; // where a guide at the value is drawn
    const k = ((i % subdivision) + subdivision) % subdivision;
    if (k === 0) ticks.push({ at, length: 20, label: value });
    else ticks.push({ at, length: subdivision === 10 && k === 5 ? 8 : 4 });
  }
  return ticks;
}

/** Test hook: no guides anywhere. */
export function resetGuidesForTests(): void {
  guidesByItem.clear();
}
