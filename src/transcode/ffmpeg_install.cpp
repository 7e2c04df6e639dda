/*
 * Installs FFmpeg in one blocking pass: choose an archive, learn its published SHA-256, download,
 * compare, extract, and test the program. `http_get` drives a `DownloadSink`, which writes each
 * chunk to disk, hashes it and sends progress at intervals; `finish` then closes the file and
 * gives the digest. The order matters: `finish` needs a transfer that succeeded, and extraction
 * starts only after the digests match. Once the sink exists, every way out of `install_ffmpeg`
 * deletes the downloaded archive.
 */
#include "transcode/ffmpeg_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "base/atomic_file.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "transcode/archive_extraction.h"
#include "transcode/ffmpeg_locator.h"
#include "transcode/install_libraries.h"
#include "transcode/release_selection.h"

namespace hmr::transcode {
namespace {

// The list is held in memory whole, so it is capped at 1 MiB; a longer one fails the installation
// with the client's error.
constexpr size_t kMaxChecksumListBytes = 1024 * 1024;

// `unique_ptr` skips its deleter for a null context, so the null `lib` that `new_digest` stores
// without libcrypto is never followed.
struct DigestDeleter {
  const DigestFunctions* lib;
  void operator()(EVP_MD_CTX* context) const { lib->context_free(context); }
};

// A SHA-256 context, or none when libcrypto is missing.
std::unique_ptr<EVP_MD_CTX, DigestDeleter> new_digest() {
  Result<const DigestFunctions*> lib = digest_library();
  if (!lib) return {nullptr, DigestDeleter{nullptr}};
  return {(*lib)->context_new(), DigestDeleter{*lib}};
}

// Streams the archive into its file, hashing it and reporting progress.
class DownloadSink : public BodySink {
 public:
  DownloadSink(const commands::HostHandle& host, const InstallConfig& config, std::string path)
      : host_(host), config_(config), path_(std::move(path)), mark_(config.clock()),
        digest_(new_digest()) {}

  Status on_start(const ResponseHead& head) override {
    total_ = parse_content_length(head.content_length);
    // O_NOFOLLOW makes the open fail when the name is a symbolic link, so nothing is written
    // through one; 0600 keeps the file to this user.
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return base::last_os_error();
    file_.reset(fd);
    const DigestFunctions* lib = digest_.get_deleter().lib;
    // A missing libcrypto surfaces here, before the first chunk. `!digest_` must be tested first,
    // because `lib` is null in that case.
    if (!digest_ || lib->init(digest_.get(), lib->sha256(), nullptr) != 1) {
      return Error{"SHA-256 is not available"};
    }
    received_ = 0;
    mark_ = ProgressMark(config_.clock());
    return ok_status();
  }

  Status on_chunk(std::string_view bytes) override {
    if (Status written = base::write_all(file_.get(), bytes.data(), bytes.size()); !written) {
      return written;
    }
    digest_.get_deleter().lib->update(digest_.get(), bytes.data(), bytes.size());
    received_ += bytes.size();
    if (mark_.due(config_.clock())) emit_ffmpeg_progress(host_, received_, total_);
    return ok_status();
  }

  // The final event, the close, and the archive's digest.
  Result<std::string> finish() {
    // Sent whatever the interval says, so that the last count goes out even when the final chunk
    // came within 200 ms of an event.
    emit_ffmpeg_progress(host_, received_, total_);
    // `release` gives up ownership first, so the destructor does not close the same number again.
    // The result is checked because some write errors show up only at the close.
    if (::close(file_.release()) != 0) return base::last_os_error();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    digest_.get_deleter().lib->finish(digest_.get(), digest, &size);
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
      // High half first, in lowercase like the published digest it is compared with: byte 0xA3
      // gives "a3".
      hex += kHex[digest[i] >> 4];
      hex += kHex[digest[i] & 0xF];
    }
    return hex;
  }

 private:
  // Held by reference, as is the config, so both must outlive the sink.
  const commands::HostHandle& host_;
  const InstallConfig& config_;
  std::string path_;
  ProgressMark mark_;
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest_;
  base::UniqueFd file_;
  uint64_t received_ = 0;
  uint64_t total_ = 0;
};

// The digest the release publishes for the chosen archive, before a byte of
// it is downloaded: an archive without one is never installed. A failed
// request answers with the client's own text: "no checksum" is only true of
// a feed and a list that were read.
Result<std::string> expected_sha256(const ReleaseArchive& archive, const InstallConfig& config) {
  if (archive.sha256) return *archive.sha256;
  Error missing{archive.feed_error.value_or(kChecksumMissingText)};
  if (!archive.checksums_url) return missing;
  auto list = http_get_text(*archive.checksums_url, config.http, kMaxChecksumListBytes);
  if (!list) return std::move(list).take_error();
  if (auto digest = find_published_sha256(*list, archive.file_name)) return *digest;
  return missing;
}

// The archive's file, one per installation: two instances may install at
// once into the same folder, and each deletes its own file when done.
std::string download_file_path(const std::string& dir, bool zip) {
  static std::atomic<uint64_t> run_counter{0};
  // `fetch_add` returns the old value, so runs count from 1: the second run of process 4321 gives
  // "download.4321.2.tar.xz".
  const uint64_t run = run_counter.fetch_add(1) + 1;
  return base::join_path(dir, "download." + std::to_string(getpid()) + "." + std::to_string(run) +
                            (zip ? ".zip" : ".tar.xz"));
}

}  // namespace

uint64_t parse_content_length(std::optional<std::string_view> value) {
  if (!value) return 0;
  std::string_view text = *value;
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 0;
  uint64_t total = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests total * 10 + digit against the limit without computing it. After 1844674407370955161 a
    // digit 5 gives exactly UINT64_MAX and passes; a digit 6 lowers the bound to
    // 1844674407370955160 and the result is 0.
    if (total > (UINT64_MAX - digit) / 10) return 0;
    total = total * 10 + digit;
  }
  return total;
}

bool ProgressMark::due(std::chrono::steady_clock::time_point now) {
  // Exactly 200 ms is not yet due, 201 ms is. The mark moves only when an event is due, so calls
  // in between do not put it off.
  if (now <= mark_ || now - mark_ <= kInterval) return false;
  mark_ = now;
  return true;
}

std::optional<std::string> find_published_sha256(std::string_view checksums,
                                                 std::string_view file_name) {
  while (!checksums.empty()) {
    size_t end = checksums.find('\n');
    std::string_view line = checksums.substr(0, end);
    // The last line may lack a line break; npos + 1 would be 0, removing nothing and looping for
    // ever.
    checksums.remove_prefix(end == std::string_view::npos ? checksums.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // 64 hex digits, a separator and at least one character of a name; this also keeps
    // `rest.front()` below off an empty view.
    if (line.size() < 66) continue;
    std::optional<std::string> digest = sha256_hex(line.substr(0, 64));
    if (!digest) continue;
    std::string_view rest = line.substr(64);
    if (rest.front() != ' ' && rest.front() != '\t') continue;
    rest.remove_prefix(1);
    if (rest.starts_with(' ') || rest.starts_with('*'))
      rest.remove_prefix(1);  // text or binary mark
    if (rest == file_name) return digest;
  }
  return std::nullopt;
}

void emit_ffmpeg_progress(const commands::HostHandle& host, uint64_t received, uint64_t total) {
  host.broadcast_event("ffmpeg-progress", json{{"received", received}, {"total", total}});
}

Status install_ffmpeg(const commands::HostHandle& host, const InstallConfig& config) {
  std::optional<std::string> dir = ffmpeg_install_dir();
  if (!dir) return Error{kNoLocalDirText};
  if (Status made = base::create_directories(*dir); !made) return made;

  ReleaseArchive archive = select_release_archive(config);
  Result<std::string> expected = expected_sha256(archive, config);
  if (!expected) return std::move(expected).take_error();

  const std::string archive_path = download_file_path(*dir, archive.file_name.ends_with(".zip"));
  DownloadSink sink(host, config, archive_path);
  if (Status downloaded = http_get(archive.url, config.http, sink); !downloaded) {
    // The sink may still hold the file open: this removes the name, and the space is freed when
    // the sink closes it. If the transfer failed before `on_start` there is no file, and the
    // failed unlink is ignored.
    unlink(archive_path.c_str());
    return downloaded;
  }
  Result<std::string> digest = sink.finish();
  if (!digest) {
    unlink(archive_path.c_str());
    return std::move(digest).take_error();
  }
  if (*digest != *expected) {
    unlink(archive_path.c_str());
    return Error{kChecksumMismatchText};
  }

  Status extracted = extract_ffmpeg(archive_path, *dir);
  unlink(archive_path.c_str());
  if (!extracted) return extracted;
  // The same test as in `find_ffmpeg`, so success here means that the search accepts the installed
  // copy.
  if (!is_runnable_file(base::join_path(*dir, kFfmpegProgramName)))
    return Error{kProgramMissingText};
  return ok_status();
}

}  // namespace hmr::transcode
