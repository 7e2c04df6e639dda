// The messages the program sends to its extension in the engine's web
// process (engine_extension.cpp), shared by both sides, and what the
// extension gives the page.
#pragma once

namespace hmr::host {

// Asks the web process to give back the memory its caches and heaps hold
// for pages no longer shown. The reply carries a boolean: whether the
// engine offered the means to do so (else nothing was done).
inline constexpr char kReleaseMemoryMessage[] = "memory.release";

// The function the extension puts on the page's window; the page calls it
// before its media element gets a source (web/src/lib/playback).
inline constexpr char kPreparePlaybackFunction[] = "__hmrPreparePlayback";

// The extension's folder, where the engine loads it from.
inline constexpr char kEngineExtensionFolder[] = "engine-extension";

}  // namespace hmr::host
