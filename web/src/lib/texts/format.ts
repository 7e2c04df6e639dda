// Texts made from an item's numbers, for the status bar, the list view and the media bar.

import { translate, uiLocale } from '$lib/texts/translate';

const numberFormats = new Map<string, Intl.NumberFormat>();
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function numberFormat(locale: string): Intl.NumberFormat {
  let format = numberFormats.get(locale);
  if (!format) {
    format = new Intl.NumberFormat(locale, { maximumFractionDigits: 1 });
    numberFormats.set(locale, format);
  }
  return format;
}

function dateFormat(locale: string): Intl.DateTimeFormat {
  let format = dateFormats.get(locale);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { dateStyle: 'short', timeStyle: 'short' });
    dateFormats.set(locale, format);
  }
  return format;
}

/**
 * Creates the formats of the current language ahead of their first use: the first date format
 * loads the locale's calendar data, which takes longer than formatting thousands of dates.
 */
export function warmFormats(): void {
  numberFormat(uiLocale());
  dateFormat(uiLocale());
}

/** "JPEG", "MP4 · H.264": the format (or the extension in capitals) and the codec, if any. */
export function formatLabel(item: { format: string; ext: string; codec: string | null }): string {
  const format = item.format || item.ext.toUpperCase();
  return item.codec ? `${format} · ${translate(item.codec)}` : format;
}

/** "1920 × 1080" in pixels; "" while the size is not known. */
export function formatDimensions(item: { width: number; height: number }): string {
  return item.width !== 0 ? `${item.width} × ${item.height}` : '';
}

/** "07": a whole number below 100 in two digits. */
export const twoDigits = (value: number) => String(value).padStart(2, '0');

/** "m:ss", or "h:mm:ss" from one hour on, of the seconds rounded to whole ones. */
export function formatDuration(seconds: number): string {
  const total = Math.round(seconds);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = twoDigits(total % 60);
  return hours > 0 ? `${hours}:${twoDigits(minutes)}:${rest}` : `${minutes}:${rest}`;
}

const sizeUnits = ['KB', 'MB', 'GB'];

/** "1023 B", "1.5 KB", "2,048 GB": binary units, at most one decimal, grouped by the locale. */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < sizeUnits.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${numberFormat(uiLocale()).format(value)} ${sizeUnits[unit]}`;
}

/** Short local date and time of a time in milliseconds since 1970; "" for 0 or none. */
export function formatDate(milliseconds: number | null | undefined): string {
  if (!milliseconds) return '';
  return dateFormat(uiLocale()).format(new Date(milliseconds));
}
