#include "media/prepared_screen_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "base/allocator.h"
#include "media/decoding/decoding_jobs.h"
#include "media/media_url.h"

namespace hmr::media {
namespace {

// What tells one version of a file from the next.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::optional<FileVersion> version_of(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileVersion{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

}  // namespace

struct PreparedScreenImage::State {
  std::mutex mutex;
  std::condition_variable made;
  bool started = false;
  bool finished = false;
  bool taken = false;    // the first request has had its turn
  bool dropped = false;  // it asked for something else: nothing is kept
  std::string path;
  std::uint32_t box = 0;
  std::optional<FileVersion> version;  // of the file the picture was made from
  std::optional<decoding::MadeBytes> picture;
  Watcher watcher;  // set before the thread starts, never changed after

  void tell(std::string_view what) const {
    if (watcher) watcher(what);
  }
};

PreparedScreenImage::PreparedScreenImage(Maker maker)
    : maker_(std::move(maker)), state_(std::make_shared<State>()) {}

bool PreparedScreenImage::prepare(std::string path, std::uint32_t box, Watcher watcher) {
  {
    std::lock_guard guard(state_->mutex);
    if (state_->started) return false;
    state_->started = true;
    state_->path = path;
    state_->box = box;
    state_->watcher = std::move(watcher);
  }
  auto make = [state = state_, maker = maker_, path = std::move(path), box] {
    // Read before the picture is made, so that a change while it is made
    // shows as a different version.
    std::optional<FileVersion> version = version_of(path);
    std::optional<decoding::MadeBytes> picture;
    try {
      if (version) {
        if (Result<decoding::MadeBytes> made = maker(path, box)) picture = std::move(made).value();
      }
    } catch (...) {
      // A request makes it again and reports its own failure.
    }
    // The photo's decoding buffers are freed by now.
    base::give_back_free_memory();
    state->tell(picture ? "made" : "not made");
    std::lock_guard guard(state->mutex);
    state->finished = true;
    if (!state->dropped) {
      state->version = version;
      state->picture = std::move(picture);
    }
    state->made.notify_all();
  };
  try {
    std::thread(std::move(make)).detach();
  } catch (const std::system_error&) {
    std::lock_guard guard(state_->mutex);
    state_->finished = true;
    return false;
  }
  return true;
}

std::optional<decoding::MadeBytes> PreparedScreenImage::take(const std::string& path,
                                                             std::uint32_t box) {
  std::unique_lock guard(state_->mutex);
  if (!state_->started || state_->taken) return std::nullopt;
  state_->taken = true;
  if (path != state_->path || box != state_->box) {
    state_->dropped = true;
    state_->picture.reset();
    guard.unlock();
    state_->tell("not taken: another file or box was asked for");
    return std::nullopt;
  }
  state_->made.wait(guard, [this] { return state_->finished; });
  std::optional<decoding::MadeBytes> picture = std::exchange(state_->picture, std::nullopt);
  std::optional<FileVersion> made_from = state_->version;
  guard.unlock();
  if (!picture || !made_from) {
    state_->tell("not taken: not made");
    return std::nullopt;
  }
  if (version_of(path) != made_from) {
    state_->tell("not taken: the file changed since");
    return std::nullopt;
  }
  state_->tell("taken");
  return picture;
}

std::uint32_t screen_box_for(std::uint32_t long_side_pixels) {
  constexpr std::uint32_t kStep = 64;
  // kScreenBoxMax is a multiple of the step.
  return std::max(kStep, (std::min(long_side_pixels, kScreenBoxMax) + kStep - 1) / kStep * kStep);
}

std::uint32_t window_box_for(int window_long_side, int scale, std::uint32_t screen_box) {
  // In the page's order of operations: rounded as the page rounds its own
  // versions, the next one it asks for is a step larger, not a rounding.
  double device = static_cast<double>(std::max(window_long_side, 0)) * kViewerWheelStep *
                  static_cast<double>(std::max(scale, 1));
  double whole = std::ceil(std::min(device, static_cast<double>(kScreenBoxMax)));
  return std::min(screen_box, screen_box_for(static_cast<std::uint32_t>(whole)));
}

PreparedScreenImage& PREPARED_SCREEN_IMAGE() {
  static auto* prepared = new PreparedScreenImage(  // never destroyed: its thread may outlive main
      [](const std::string& path, std::uint32_t box) -> Result<decoding::MadeBytes> {
        Result<decoding::MadePicture> made = decoding::run_file_job(
            decoding::DECODER_POOL(), decoding::JobKind::kScreenImage, path, box);
        if (!made) return std::move(made).take_error();
        // A picture sent whole is the file itself: nothing to make ahead.
        auto* reduced = std::get_if<decoding::MadeBytes>(&*made);
        if (reduced == nullptr) return Error{"sent whole"};
        return std::move(*reduced);
      });
  return *prepared;
}

}  // namespace hmr::media
