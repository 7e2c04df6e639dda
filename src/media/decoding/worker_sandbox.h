// The decoding worker's system-call filter: once its libraries are loaded and
// warmed up, the worker may compute, map memory, read the descriptors it was
// given, write its socket and memfds, and exit. It opens no file (EACCES),
// and a network call, an exec, a fork or a ptrace ends it at once (SIGSYS);
// anything else fails with EPERM. Runs in the worker process only.
#pragma once

#include "base/result.h"

namespace hmr::media::decoding {

// Reads a tiny built-in picture of every format (a JPEG with an EXIF block,
// PNG, GIF, TIFF, BMP) and the cover of a tiny tagged MP3 once, and writes a
// JPEG and a PNG, so that every lazy set-up of the libraries (tables, SIMD
// detection, the tag reader's frame factory) is done before the filter.
void warm_up_decoders();

// PR_SET_NO_NEW_PRIVS and the filter; for the rest of the process's life.
Status enter_sandbox();

}  // namespace hmr::media::decoding
