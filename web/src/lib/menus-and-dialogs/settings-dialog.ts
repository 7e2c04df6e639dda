// The choices of the settings dialog that are more than a control bound to a key.

import type { IconName } from '$lib/icons/icons';
import type { OpenMode } from '$lib/settings/settings.svelte';

/** The four open modes, each with its icon, German label and German hint. */
export const openModeOptions: readonly {
  value: OpenMode;
  icon: IconName;
  label: string;
  hint: string;
}[] = [
  {
    value: 'window',
    icon: 'window',
    label: 'Neue Instanz',
    hint: 'Jede Datei öffnet in einem eigenen Programmfenster.',
  },
  {
    value: 'tabs',
    icon: 'tabs',
    label: 'Tabs',
    hint: 'Alle Dateien in einem Fenster, ein Tab pro Datei.',
  },
  {
    value: 'tiles',
    icon: 'tiles',
    label: 'Kacheln',
    hint: 'Alle Dateien als Vorschau-Kacheln, Doppelklick öffnet die Datei.',
  },
  {
    value: 'list',
    icon: 'list',
    label: 'Liste',
    hint: 'Alle Dateien als Liste mit Details, Doppelklick öffnet die Datei.',
  },
];

/**
 * What the seconds field stores for its text: the number as typed, even outside 1 .. 3600,
 * or null when it is empty (or holds no number); the slideshow's delay rule copes with both.
 */
export function secondsFieldValue(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}
