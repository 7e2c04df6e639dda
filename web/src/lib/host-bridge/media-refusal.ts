// Why the media server would not send a picture. The engine only reports that an image failed to
// load; the server's answer says why (a picture too large to decode, an empty file), which the
// viewer shows when the file information had nothing to say. Refusals are small and never cached
// (the server sends them "no-store"), so asking again costs one header read on the server.

/**
 * The text of the server's refusal of `url`, or '' when it sends the file after all (the engine
 * could not decode it) or cannot be asked. A file it sends is not downloaded: its body is
 * dropped as soon as the answer's status is known.
 */
export async function refusalText(url: string): Promise<string> {
  try {
    const response = await fetch(url, { cache: 'no-store' });
    if (response.ok) {
      await response.body?.cancel();
      return '';
    }
    return (await response.text()).trim();
  } catch {
    return '';
  }
}
