// The page's pictograms: line drawings on a 24 x 24 box, stroked in the current text colour by
// `Icon`, so they follow the colour of the place they sit in and scale without loss. Every point
// lies between 2 and 22; dots are 0.01-long strokes that the round caps turn into dots.

/** A box with rounded corners, drawn clockwise from the top-left corner. */
function box(x: number, y: number, width: number, height: number, radius: number): string {
  const w = width - 2 * radius;
  const h = height - 2 * radius;
  const r = `a${radius} ${radius} 0 0 1`;
  return (
    `M${x + radius} ${y}h${w}${r} ${radius} ${radius}v${h}${r} -${radius} ${radius}` +
    `h-${w}${r} -${radius} -${radius}v-${h}${r} ${radius} -${radius}z`
  );
}

/** A full circle as two half arcs. */
function circle(cx: number, cy: number, radius: number): string {
  const arc = `a${radius} ${radius} 0 1 0`;
  return `M${cx - radius} ${cy}${arc} ${2 * radius} 0${arc} -${2 * radius} 0`;
}

const speaker = 'M11 5L6 9H3v6h3l5 4z';

export const iconPaths = {
  image: [box(3, 4, 18, 16, 2), circle(8.5, 9, 1.5), 'M21 15l-5-5L5 20'],
  folder: ['M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'],
  paste: [
    'M8 4H6a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V6a2 2 0 0 0-2-2h-2',
    box(8, 2, 8, 4, 1),
  ],
  window: [
    box(3, 9, 12, 11, 1),
    'M3 12h12',
    'M9 9V5a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1h-6',
  ],
  tabs: [
    'M3 9h18v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z',
    'M3 9V5a1 1 0 0 1 1-1h5a1 1 0 0 1 1 1v4',
    'M10 9V6a1 1 0 0 1 1-1h5a1 1 0 0 1 1 1v3',
  ],
  tiles: [box(3, 3, 8, 8, 1), box(13, 3, 8, 8, 1), box(3, 13, 8, 8, 1), box(13, 13, 8, 8, 1)],
  list: ['M9 6h12', 'M9 12h12', 'M9 18h12', 'M4 6h.01', 'M4 12h.01', 'M4 18h.01'],
  sun: [
    circle(12, 12, 4),
    'M12 2v2',
    'M12 20v2',
    'M2 12h2',
    'M20 12h2',
    'M4.93 4.93l1.41 1.41',
    'M17.66 17.66l1.41 1.41',
    'M4.93 19.07l1.41-1.41',
    'M17.66 6.34l1.41-1.41',
  ],
  moon: ['M20 14.5A8.4 8.4 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z'],
  settings: [
    circle(12, 12, 3),
    circle(12, 12, 7),
    'M12 2.5V5',
    'M12 19v2.5',
    'M2.5 12H5',
    'M19 12h2.5',
    'M5.28 5.28l1.77 1.77',
    'M16.95 16.95l1.77 1.77',
    'M5.28 18.72l1.77-1.77',
    'M16.95 7.05l1.77-1.77',
  ],
  zoomIn: [circle(11, 11, 7), 'M21 21l-5.05-5.05', 'M11 8v6', 'M8 11h6'],
  zoomOut: [circle(11, 11, 7), 'M21 21l-5.05-5.05', 'M8 11h6'],
  fit: [
    'M8 3H5a2 2 0 0 0-2 2v3',
    'M21 8V5a2 2 0 0 0-2-2h-3',
    'M3 16v3a2 2 0 0 0 2 2h3',
    'M16 21h3a2 2 0 0 0 2-2v-3',
  ],
  actual: ['M5 3h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z'],
  rotateLeft: ['M3 4v4h4', 'M4.6 8A8 8 0 1 1 12 21'],
  rotateRight: ['M21 4v4h-4', 'M19.4 8A8 8 0 1 0 12 21'],
  ruler: [
    'M3 16.5L16.5 3 21 7.5 7.5 21z',
    'M6.5 13l2 2',
    'M9 10.5l1.5 1.5',
    'M11.5 8l2 2',
    'M14 5.5l1.5 1.5',
  ],
  fullscreen: ['M14 3h7v7', 'M21 3l-7 7', 'M10 21H3v-7', 'M3 21l7-7'],
  close: ['M18 6L6 18', 'M6 6l12 12'],
  back: ['M19 12H5', 'M11 18l-6-6 6-6'],
  music: ['M9 18V5l12-2v13', circle(6, 18, 3), circle(18, 16, 3)],
  video: [box(2, 6, 14, 12, 2), 'M16 10l6-3v10l-6-3'],
  prev: ['M15 18l-6-6 6-6'],
  next: ['M9 18l6-6-6-6'],
  play: ['M7 4.5v15a1 1 0 0 0 1.5.86l12-7.5a1 1 0 0 0 0-1.72l-12-7.5A1 1 0 0 0 7 4.5z'],
  pause: ['M7 4h3v16H7z', 'M14 4h3v16h-3z'],
  skipBack: ['M19 5v14L8 12z', 'M5 5v14'],
  skipForward: ['M5 5v14l11-7z', 'M19 5v14'],
  volume: [speaker, 'M15.5 8.5a5 5 0 0 1 0 7', 'M18.5 5.5a9 9 0 0 1 0 13'],
  volumeOff: [speaker, 'M16 9l5 6', 'M21 9l-5 6'],
  sort: ['M7 20V4', 'M3 8l4-4 4 4', 'M17 4v16', 'M13 16l4 4 4-4'],
  sortAsc: ['M6 20V4', 'M3 7l3-3 3 3', 'M12 8h4', 'M12 13h6', 'M12 18h9'],
  sortDesc: ['M6 4v16', 'M3 17l3 3 3-3', 'M12 6h9', 'M12 11h6', 'M12 16h4'],
  slideshow: [box(2, 3, 20, 14, 2), 'M8 21h8', 'M12 17v4', 'M10 7.5v5l4.5-2.5z'],
} satisfies Record<string, string[]>;

export type IconName = keyof typeof iconPaths;

/** The drawing of a name; an unknown name draws nothing. */
export function iconPathsOf(name: string): readonly string[] {
  return Object.hasOwn(iconPaths, name) ? iconPaths[name as IconName] : [];
}
