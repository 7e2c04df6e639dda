// The pasted-image store: pictures pasted from the clipboard become PNG files
// in a folder of the temporary directory, so that the page can open them like
// any other file. Every save also removes the folder's entries that are older
// than seven days, so the folder needs no other housekeeping.
//
// The temporary directory is shared by all users of the machine, so the
// folder is created 0700 and used only when it belongs to us (owned by us,
// not a link). When another user holds the name, the run falls back to a
// private folder of its own with a name nobody can guess
// ("<folder>-<uid>-XXXXXX", made by mkdtemp) and keeps to it. Files are
// created exclusively without following links: nobody else can read, swap or
// redirect a pasted picture.
//
// Calling thread: any thread but the main thread (it does file I/O). Saves
// may run concurrently; each one gets a file of its own.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr::clipboard {

// Entries older than this, strictly, are removed by a save: one exactly this
// old stays.
inline constexpr std::int64_t kPastedImageMaxAgeSeconds = 7LL * 24 * 60 * 60;

// Where the store lives and what time it is; tests set both.
struct PastedImageStoreSetup {
  std::string temp_dir;    // g_get_tmp_dir() for the program
  timespec now{};          // wall-clock time, read once per save
  unsigned owner_uid = 0;  // geteuid() for the program
};

PastedImageStoreSetup default_store_setup();

// The file name stem for `name`: each of \ / : * ? " < > | and NUL becomes
// "-"; every other byte stays.
std::string pasted_image_stem(std::string_view name);

// The file name tried at `attempt` (1 for the first): "<stem>.png", then
// "<stem> (2).png", "<stem> (3).png", ...
std::string pasted_image_file_name(std::string_view stem, std::int64_t attempt);

// Writes `bytes` unchanged as a new file named after `name` and answers its
// full path (lossy UTF-8). Failures are the OS text "<message> (os error N)";
// a failed write leaves no file behind.
Result<std::string> save_pasted_image(const PastedImageStoreSetup& setup, std::string_view name,
                                      std::string_view bytes);

// The same with the program's temporary directory, clock and user.
Result<std::string> save_pasted_image(std::string_view name, std::string_view bytes);

}  // namespace hmr::clipboard
