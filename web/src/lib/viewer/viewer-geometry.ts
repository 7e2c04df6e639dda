// Zoom, pan, rotation and pixel-grid arithmetic of the image viewer, as plain functions over a
// plain record, so that every rule can be checked without a browser. The `Viewer` component
// keeps one `ViewState` in `$state` and calls these on the page thread.
//
// Coordinates: "viewer" coordinates are CSS pixels from the top-left corner of the viewer area,
// "centre" coordinates CSS pixels from its centre. `scale` is CSS pixels per image pixel.

export const minScale = 0.02;
export const maxScale = 64;
/** Zoom factors of the zoom buttons and the + and - keys. */
export const zoomInStep = 1.25;
export const zoomOutStep = 0.8;
/** Zoom factor of one wheel notch, whatever the size of its delta. */
export const wheelStep = 1.15;
/** In fit mode a press must move this far (|dx| + |dy|) before it pans. */
export const panThreshold = 3;
/** The pixel grid is drawn above this scale. */
export const gridAboveScale = 4;
/** From this scale on the picture is drawn with hard pixel edges. */
export const pixelatedFromScale = 2;

export type Rotation = 0 | 90 | 180 | 270;

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

export interface ViewState {
  /** The zoom follows the fit rule and the picture is centred. */
  fitMode: boolean;
  scale: number;
  /** Shift of the picture's centre from the viewer area's centre, CSS pixels. */
  panX: number;
  panY: number;
  rotation: Rotation;
}

export function initialView(): ViewState {
  return { fitMode: true, scale: 1, panX: 0, panY: 0, rotation: 0 };
}

export function sideways(rotation: Rotation): boolean {
  return rotation === 90 || rotation === 270;
}

/** The natural size as the turned picture occupies it. */
export function displayedSize(natural: Size, rotation: Rotation): Size {
  return sideways(rotation)
    ? { width: natural.height, height: natural.width }
    : { width: natural.width, height: natural.height };
}

/**
 * Scale at which the displayed picture fills the area along its limiting side; never above 1
 * unless `upscale` is on. 1 while either size is unknown. Deliberately not clamped to the zoom
 * range: a 1 x 1 picture with `upscale` fits at several thousand per cent.
 */
export function fitScale(displayed: Size, viewer: Size, upscale: boolean): number {
  if (!displayed.width || !displayed.height || !viewer.width || !viewer.height) return 1;
  const fill = Math.min(viewer.width / displayed.width, viewer.height / displayed.height);
  return upscale ? fill : Math.min(fill, 1);
}

/** In fit mode: the fit scale and no pan. Outside fit mode nothing changes. */
export function applyFit(view: ViewState, natural: Size, viewer: Size, upscale: boolean): void {
  if (!view.fitMode) return;
  view.scale = fitScale(displayedSize(natural, view.rotation), viewer, upscale);
  view.panX = 0;
  view.panY = 0;
}

/**
 * The scale `view` is drawn at in `viewer`: for a fitted view the fit's, even before the fit rule
 * has written it (a view made on a picture whose size is already known starts at 1 until then).
 */
export function drawnScale(view: ViewState, natural: Size, viewer: Size, upscale: boolean): number {
  return view.fitMode ? fitScale(displayedSize(natural, view.rotation), viewer, upscale) : view.scale;
}

export function clampScale(scale: number): number {
  return Math.min(Math.max(scale, minScale), maxScale);
}

/** Zooms to `target`, keeping the image point under (x, y) (centre coordinates) in place. */
export function zoomTo(view: ViewState, target: number, x = 0, y = 0): void {
  const next = clampScale(target);
  // A scale that is not a positive number cannot anchor anything; zoom about the point then.
  const ratio = view.scale > 0 && Number.isFinite(view.scale) ? next / view.scale : 1;
  view.panX = x - (x - view.panX) * ratio;
  view.panY = y - (y - view.panY) * ratio;
  view.scale = next;
  view.fitMode = false;
}

export function zoomBy(view: ViewState, factor: number, x = 0, y = 0): void {
  zoomTo(view, view.scale * factor, x, y);
}

/** One wheel event, one step: in when the wheel turns up, out otherwise (also sideways only). */
export function wheelFactor(deltaY: number): number {
  return deltaY < 0 ? wheelStep : 1 / wheelStep;
}

/** Double click at (x, y) in centre coordinates. */
export function doubleClick(view: ViewState, x: number, y: number): void {
  if (!view.fitMode) view.fitMode = true;
  else if (view.scale < 1) zoomTo(view, 1, x, y);
  else zoomBy(view, 2, x, y);
}

/** Quarter turns; a turned picture is always fitted afresh. */
export function rotateBy(view: ViewState, degrees: number): void {
  view.rotation = ((((view.rotation + degrees) % 360) + 360) % 360) as Rotation;
  view.fitMode = true;
}

/** Top-left corner of the turned picture, in viewer coordinates. */
export function pictureOrigin(view: ViewState, displayed: Size, viewer: Size): Point {
  return {
    x: viewer.width / 2 + view.panX - (displayed.width * view.scale) / 2,
    y: viewer.height / 2 + view.panY - (displayed.height * view.scale) / 2,
  };
}

/** Where a pan started: the pointer in window coordinates and the offset at the press. */
export interface PanStart {
  clientX: number;
  clientY: number;
  panX: number;
  panY: number;
}

/** A pointer move of a pan under way. Small moves in fit mode are taken as an unsteady click. */
export function panTo(view: ViewState, start: PanStart, clientX: number, clientY: number): void {
  const dx = clientX - start.clientX;
  const dy = clientY - start.clientY;
  if (view.fitMode && Math.abs(dx) + Math.abs(dy) < panThreshold) return;
  view.fitMode = false;
  view.panX = start.panX + dx;
  view.panY = start.panY + dy;
}

/** The inline style of the picture or media frame. */
export function pictureTransform(view: ViewState): string {
  const pan = `translate(${view.panX}px, ${view.panY}px)`;
  return `translate(-50%, -50%) ${pan} rotate(${view.rotation}deg)`;
}

export function gridShown(loaded: boolean, scale: number): boolean {
  return loaded && scale > gridAboveScale;
}

/** Faint at 500 %, never more than 0.14, so the grid never hides the picture. */
export function gridOpacity(scale: number): number {
  return Math.min(0.14, 0.04 + (scale - gridAboveScale) * 0.01);
}

/** One grid line in device pixels. */
export interface GridLine {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface GridInput {
  viewer: Size;
  origin: Point;
  scale: number;
  displayed: Size;
  ratio: number;
}

/**
 * The pixel borders inside the visible part of the picture, snapped to the centres of device
 * pixels so that every line is one crisp device pixel wide.
 */
export function gridLines({ viewer, origin, scale, displayed, ratio }: GridInput): GridLine[] {
  if (!(scale > 0)) return [];
  const snap = (value: number) => Math.round(value * ratio) + 0.5;
  const c0 = Math.max(0, Math.floor(-origin.x / scale));
  const c1 = Math.min(displayed.width, Math.ceil((viewer.width - origin.x) / scale));
  const r0 = Math.max(0, Math.floor(-origin.y / scale));
  const r1 = Math.min(displayed.height, Math.ceil((viewer.height - origin.y) / scale));
  if (c0 > c1 || r0 > r1) return [];
  const lines: GridLine[] = [];
  const top = snap(origin.y + r0 * scale);
  const bottom = snap(origin.y + r1 * scale);
  for (let column = c0; column <= c1; column += 1) {
    const x = snap(origin.x + column * scale);
    lines.push({ x0: x, y0: top, x1: x, y1: bottom });
  }
  const left = snap(origin.x + c0 * scale);
  const right = snap(origin.x + c1 * scale);
  for (let row = r0; row <= r1; row += 1) {
    const y = snap(origin.y + row * scale);
    lines.push({ x0: left, y0: y, x1: right, y1: y });
  }
  return lines;
}
