// The program's extension in the engine guards the engine's video output: without it, a pause or
// a play that meets a frame waiting to be drawn can freeze the page for good. The guard has to
// stand before the first medium is loaded in the page's process, and it is not started sooner
// since GStreamer costs that process some 4 MiB. Outside the program the function is absent.

/** The function the extension puts on the window. */
const prepareName = '__hmrPreparePlayback';

/** Starts the guard (once; later calls do nothing); call it before giving the element a source. */
export function prepareEnginePlayback(): void {
  const prepare = (globalThis as Record<string, unknown>)[prepareName];
  if (typeof prepare === 'function') prepare();
}
