// Page texts are written in German; in English they are looked up in `englishTexts`. Results
// depend on `appSettings.lang`, so text on screen follows a change of language at once.

import { englishTexts } from '$lib/texts/english-texts';
import { appSettings } from '$lib/settings/settings.svelte';

export type TextParams = Record<string, string | number>;

const placeholder = /\{(\w+)\}/g;

/** The text in the current language, with `{name}` placeholders filled from `params`. */
export function translate(text: string, params?: TextParams): string {
  // A Map only answers its own entries, so a back-end text such as "constructor" stays as it is.
  const result = appSettings.lang === 'en' ? (englishTexts.get(text) ?? text) : text;
  if (params === undefined) return result;
  // A replacer function keeps "$&" and friends in a value literal.
  return result.replace(placeholder, (whole, name: string) =>
    Object.hasOwn(params, name) ? String(params[name]) : whole,
  );
}

/** Locale for collation, numbers and dates. */
export function uiLocale(): 'de-CH' | 'en-GB' {
  return appSettings.lang === 'de' ? 'de-CH' : 'en-GB';
}
