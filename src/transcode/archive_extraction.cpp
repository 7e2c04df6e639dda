/*
 * Chooses the xz or the ZIP route from the archive's leading bytes, then walks the entries and
 * copies out those whose names select_ffmpeg_file accepts. Both routes go through extract_file,
 * which pulls chunks from a reader callback, charges them to one UnpackBudget for the whole
 * archive and writes them through a PendingFile. The ZIP route totals the stated sizes before it
 * writes anything; the tar route learns them entry by entry, so files may already be committed
 * when it refuses. The first error ends the extraction.
 */
#include "transcode/archive_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "base/os_error.h"
#include "base/paths.h"
#include "base/write_all.h"
#include "transcode/ffmpeg_locator.h"
#include "transcode/install_libraries.h"
#include "transcode/zip_reader.h"

namespace hmr::transcode {
namespace {

constexpr size_t kCopyBufferSize = 8192;
constexpr std::string_view kBinFolder = "/bin/";

// A file being written next to its final name, renamed onto it by commit();
// removed when dropped before that.
class PendingFile {
 public:
  // The temporary file sits in the target folder itself, so that the later rename stays within one
  // folder and replaces an older file in one step. For "ffmpeg" the pattern is ".ffmpeg.XXXXXX",
  // whose last six characters mkostemp fills in.
  static Result<PendingFile> create(const std::string& dir, const std::string& name) {
    std::string pattern = base::join_path(dir, "." + name + ".XXXXXX");
    // mkostemp creates the file exclusively, so a planted link is never
    // followed.
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return base::last_os_error();
    return PendingFile(base::UniqueFd(fd), std::move(pattern), base::join_path(dir, name));
  }
  PendingFile(PendingFile&&) = default;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile() {
    // An empty path marks a committed file. After any earlier failure, a failed commit() included,
    // the temporary file is deleted here.
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
  }

  Status write(const char* data, size_t size) { return base::write_all(fd_.get(), data, size); }

  // The mode is set explicitly because mkostemp creates the file for its owner alone. close() is
  // checked since some file systems report a failed write only there, and the descriptor is
  // released first so that fd_ does not close it a second time. The rename comes last, so the
  // final name appears only after the other steps have succeeded.
  Status commit(mode_t mode) {
    if (fchmod(fd_.get(), mode) != 0) return base::last_os_error();
    if (::close(fd_.release()) != 0) return base::last_os_error();
    if (rename(temp_path_.c_str(), final_path_.c_str()) != 0) return base::last_os_error();
    temp_path_.clear();
    return ok_status();
  }

 private:
  PendingFile(base::UniqueFd fd, std::string temp_path, std::string final_path)
      : fd_(std::move(fd)), temp_path_(std::move(temp_path)), final_path_(std::move(final_path)) {}

  base::UniqueFd fd_;
  std::string temp_path_;
  std::string final_path_;
};

mode_t mode_for(const std::string& name) { return name == kFfmpegProgramName ? 0755 : 0644; }

Error too_many_entries(const ArchiveBounds& bounds) {
  return Error{"archive too large: more than " + std::to_string(bounds.max_entries) + " entries"};
}

// What one extraction may still unpack: the entries' stated sizes and the
// bytes written, each against the bound.
class UnpackBudget {
 public:
  // Both counters start at the full bound and run down separately: an archive may state up to the
  // bound and also write up to it.
  explicit UnpackBudget(const ArchiveBounds& bounds)
      : bound_(bounds.max_unpacked_bytes), stated_left_(bound_), written_left_(bound_) {}

  Status take_stated(uint64_t bytes) { return take(stated_left_, bytes); }
  Status take_written(uint64_t bytes) { return take(written_left_, bytes); }

 private:
  // Comparing before subtracting keeps the unsigned counter from wrapping, and a refused amount
  // leaves it unchanged. With 100 left, 100 passes and 101 is refused.
  Status take(uint64_t& left, uint64_t bytes) {
    if (bytes > left) {
      // A bound of 1 << 30 reads "1024 MiB"; one of 1500 is no whole number of MiB and reads "1500
      // bytes".
      const std::string amount = bound_ % (1 << 20) == 0 ? std::to_string(bound_ >> 20) + " MiB"
                                                         : std::to_string(bound_) + " bytes";
      return Error{"archive too large: more than " + amount + " unpacked"};
    }
    left -= bytes;
    return ok_status();
  }

  uint64_t bound_;
  uint64_t stated_left_;
  uint64_t written_left_;
};

// Streams `read` (returns bytes, 0 at the end) into dir/name.
template <class ReadChunk>
Status extract_file(const std::string& dir, const std::string& name, UnpackBudget& budget,
                    ReadChunk read) {
  auto file = PendingFile::create(dir, name);
  if (!file) return std::move(file).take_error();
  std::vector<char> buffer(kCopyBufferSize);
  while (true) {
    Result<size_t> got = read(buffer.data(), buffer.size());
    if (!got) return std::move(got).take_error();
    if (*got == 0) break;
    // Charged before the write, so the chunk that would pass the bound never reaches the disk.
    if (Status allowed = budget.take_written(*got); !allowed) return allowed;
    if (Status written = file->write(buffer.data(), *got); !written) return written;
  }
  return file->commit(mode_for(name));
}

Status extract_zip(base::UniqueFd file, const std::string& target_dir,
                   const ArchiveBounds& bounds) {
  // Counted before the central directory is read into memory.
  Result<uint64_t> announced = ZipArchive::announced_entries(file.get());
  if (!announced) return std::move(announced).take_error();
  if (*announced > bounds.max_entries) return too_many_entries(bounds);
  auto archive = ZipArchive::open(std::move(file));
  if (!archive) return std::move(archive).take_error();
  UnpackBudget budget(bounds);
  // Entries that will not be selected count too. The separate pass means that an excessive total
  // is refused before the first file is created.
  for (size_t i = 0; i < archive->size(); ++i) {
    if (Status allowed = budget.take_stated(archive->info(i).size); !allowed) return allowed;
  }
  for (size_t i = 0; i < archive->size(); ++i) {
    // Every entry is opened before its name counts, so an entry the reader
    // refuses fails the extraction wherever it is.
    auto entry = archive->open_entry(i);
    if (!entry) return std::move(entry).take_error();
    auto name = select_ffmpeg_file((*entry)->name());
    if (!name) continue;
    ZipEntryReader& reader = **entry;
    Status done = extract_file(target_dir, *name, budget, [&reader](char* buffer, size_t size) {
      return reader.read(buffer, size);
    });
    if (!done) return done;
  }
  return ok_status();
}

// Frees the handle through the function table it was made with, which must therefore outlive it.
struct ArchiveDeleter {
  const ArchiveFunctions* lib;
  void operator()(archive* handle) const { lib->read_free(handle); }
};

// Falls back from the library's own text to the system's text for a positive error number, and
// then to a fixed one, so the result is never built from a null pointer.
std::string archive_text(const ArchiveFunctions& lib, archive* handle) {
  const char* text = lib.error_string(handle);
  if (text != nullptr) return text;
  int code = lib.error_number(handle);
  return code > 0 ? base::os_error_text(code) : "damaged archive";
}

Status extract_tar_xz(base::UniqueFd file, const std::string& target_dir, const ArchiveBounds& bounds) {
  Result<const ArchiveFunctions*> library = archive_library();
  if (!library) return std::move(library).take_error();
  const ArchiveFunctions& lib = **library;
  std::unique_ptr<archive, ArchiveDeleter> handle(lib.read_new(), ArchiveDeleter{&lib});
  if (!handle) return Error{"damaged archive"};
  archive* reader = handle.get();
  lib.read_support_filter_xz(reader);
  lib.read_support_format_tar(reader);
  lib.read_support_format_gnutar(reader);
  // The descriptor stays owned by `file`, a parameter that outlives the local handle, so it is
  // still open while the handle is freed.
  if (lib.read_open_fd(reader, file.get(), 65536) != ARCHIVE_OK) {
    return Error{archive_text(lib, reader)};
  }
  UnpackBudget budget(bounds);
  for (uint64_t entries = 0;; ++entries) {
    archive_entry* entry = nullptr;
    int status = lib.read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    // A warning still yields a usable entry; any other status ends the extraction.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return Error{archive_text(lib, reader)};
    // `entries` counts the headers before this one, so with a bound of 3 the third entry passes
    // and the fourth is refused.
    if (entries >= bounds.max_entries) return too_many_entries(bounds);
    // Counted before the data is read through, whatever the entry is:
    // skipping it unpacks it all the same.
    const la_int64_t stated = lib.entry_size_is_set(entry) ? lib.entry_size(entry) : 0;
    // A negative size would turn into a huge number in the cast, so it counts as zero.
    if (Status allowed = budget.take_stated(static_cast<uint64_t>(std::max<la_int64_t>(stated, 0)));
        !allowed) {
      return allowed;
    }
    // Links, devices and folders are never copied, whatever their names.
    if (lib.entry_filetype(entry) != AE_IFREG) continue;
    const char* path = lib.entry_pathname(entry);
    auto name = path ? select_ffmpeg_file(path) : std::nullopt;
    if (!name) continue;
    Status done =
        extract_file(target_dir, *name, budget, [&lib, reader](char* buffer, size_t capacity) {
          // The count 0 at the end of the entry's data is what ends extract_file's loop; a
          // negative one becomes an error before the cast to an unsigned size.
          la_ssize_t n = lib.read_data(reader, buffer, capacity);
          if (n < 0) return Result<size_t>(Error{archive_text(lib, reader)});
          return Result<size_t>(static_cast<size_t>(n));
        });
    if (!done) return done;
  }
  return ok_status();
}

// pread leaves the file offset at the start, where the tar route begins to read. A file shorter
// than six bytes is not taken for xz.
bool starts_like_xz(int fd) {
  unsigned char magic[6] = {};
  ssize_t n = pread(fd, magic, sizeof magic, 0);
  static const unsigned char kXzMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
  return n == 6 && std::equal(magic, magic + 6, kXzMagic);
}

}  // namespace

std::optional<std::string> select_ffmpeg_file(std::string_view entry_name) {
  std::string name(entry_name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // The leading slash is part of the match: "r/bin/ffmpeg" gives "ffmpeg", while "bin/ffmpeg"
  // gives nothing.
  size_t first = name.find(kBinFolder);
  if (first == std::string::npos) return std::nullopt;
  size_t start = first + kBinFolder.size();
  size_t second = name.find(kBinFolder, start);
  std::string candidate = name.substr(start, second == std::string::npos ? std::string::npos
                                                                         : second - start);
  // A slash left in the piece means a subfolder: "r/bin/sub/x.dll" leaves "sub/x.dll" and is
  // refused, so an entry cannot choose a folder outside or below the target.
  if (candidate.empty() || candidate.find('/') != std::string::npos) return std::nullopt;
  // A NUL would cut the name short at the file system.
  if (candidate.find('\0') != std::string::npos) return std::nullopt;
  bool drive_like = candidate.size() >= 2 && candidate[1] == ':' &&
                    ((candidate[0] >= 'A' && candidate[0] <= 'Z') ||
                     (candidate[0] >= 'a' && candidate[0] <= 'z'));
  if (drive_like) return std::nullopt;
  // The comparison is case-sensitive, so "X.DLL" is not selected.
  if (candidate != kFfmpegProgramName && !candidate.ends_with(".dll")) return std::nullopt;
  return candidate;
}

Status extract_ffmpeg(const std::string& archive_path, const std::string& target_dir,
                      const ArchiveBounds& bounds) {
  int fd = open(archive_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::last_os_error();
  base::UniqueFd file(fd);
  // Whatever does not start like xz goes to the ZIP reader, whose error is then the answer for an
  // unknown format.
  if (starts_like_xz(file.get())) return extract_tar_xz(std::move(file), target_dir, bounds);
  return extract_zip(std::move(file), target_dir, bounds);
}

}  // namespace hmr::transcode
