/*
 * Reads Zip archives, ZIP64 included, through positioned reads on one shared descriptor. Opening
 * finds the end record at the file's tail, loads the central directory it points to and turns that
 * into a list of entries. Opening an entry then checks its local header and returns a reader that
 * copies stored data or inflates deflated data piece by piece. The checksum is compared only when
 * a reader reaches the end, so a caller must read until it gets 0 or an error before relying on
 * the data.
 */
#include "transcode/zip_reader.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "base/os_error.h"
#include "base/paths.h"

namespace hmr::transcode {
namespace {

// Signatures are compared after a little-endian read, so this one stands in the file as the bytes
// 50 4b 03 04.
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kAesExtraId = 0x9901;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr size_t kEndRecordSize = 22;
// The comment's length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557
// bytes before the end of the file.
constexpr size_t kMaxCommentSize = 65535;
constexpr size_t kInputChunk = 8192;

Error invalid(const std::string& detail) { return Error{"invalid Zip archive: " + detail}; }
Error unsupported(const std::string& detail) { return Error{"unsupported Zip archive: " + detail}; }
Error io_error(int code) { return Error{"i/o error: " + base::os_error_text(code)}; }

uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The upper half is widened before the shift; a 16-bit value would be promoted to int, and 0x8000
// shifted by 16 does not fit there. The bytes 50 4b 05 06 give 0x06054b50.
uint32_t u32(const unsigned char* p) { return u16(p) | (static_cast<uint32_t>(u16(p + 2)) << 16); }
uint64_t u64(const unsigned char* p) { return u32(p) | (static_cast<uint64_t>(u32(p + 4)) << 32); }

// Reads exactly `size` bytes at `offset`; a short file is a structure error.
Result<std::vector<unsigned char>> read_at(int fd, uint64_t offset, size_t size) {
  // The whole size is allocated before anything is read, so a caller must bound a size that comes
  // from the archive.
  std::vector<unsigned char> bytes(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    if (n == 0) return invalid("unexpected end of file");
    done += static_cast<size_t>(n);
  }
  return bytes;
}

// Names without the UTF-8 flag are read as code page 437, where byte 0x81 is "ü". Pure ASCII is
// the same in both and skips the conversion; if the conversion fails, the lossy UTF-8 form is
// used.
std::string decode_name(const unsigned char* bytes, size_t size, bool utf8) {
  std::string raw(reinterpret_cast<const char*>(bytes), size);
  if (utf8) return raw;
  bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) return raw;
  gsize written = 0;
  std::unique_ptr<gchar, decltype(&g_free)> converted(
      g_convert(raw.data(), static_cast<gssize>(raw.size()), "UTF-8", "CP437", nullptr, &written,
                nullptr),
      g_free);
  // Built with the written length, so a NUL inside the name does not cut it short.
  return converted ? std::string(converted.get(), written) : base::lossy_utf8(raw);
}

struct EndRecord {
  uint64_t entries = 0;
  uint64_t directory_size = 0;
  uint64_t directory_offset = 0;
};

// Finds the end record, lets a ZIP64 record replace its values, and checks that the directory lies
// before the end record. Offsets count from the start of the file.
Result<EndRecord> read_end_record(int fd, uint64_t file_size) {
  if (file_size < kEndRecordSize) return invalid("Could not find central directory end");
  size_t tail_size =
      static_cast<size_t>(std::min<uint64_t>(file_size, kEndRecordSize + kMaxCommentSize));
  auto tail = read_at(fd, file_size - tail_size, tail_size);
  if (!tail) return std::move(tail).take_error();
  // One too high on purpose, because the loop condition decrements before the body runs: the first
  // position tried is tail_size - 22, the last is 0. Searching backwards takes the signature
  // nearest the end of the file, and all 22 bytes are present at each position tried.
  size_t pos = tail_size - kEndRecordSize + 1;
  const unsigned char* end = nullptr;
  while (pos-- > 0) {
    if (u32(tail->data() + pos) == kEndSignature) {
      end = tail->data() + pos;
      break;
    }
  }
  if (end == nullptr) return invalid("Could not find central directory end");
  uint64_t end_offset = file_size - tail_size + pos;

  uint64_t disk = u16(end + 4), directory_disk = u16(end + 6), entries_on_disk = u16(end + 8);
  EndRecord record{u16(end + 10), u32(end + 12), u32(end + 16)};
  // A field at its maximum says that the real value may be in the ZIP64 record. It is only a hint:
  // without a locator the values are taken literally, so 65535 entries can also be a plain count.
  bool zip64 = record.entries == 0xFFFF || entries_on_disk == 0xFFFF ||
               record.directory_size == 0xFFFFFFFF || record.directory_offset == 0xFFFFFFFF;
  if (zip64 && end_offset >= 20) {
    // The locator has a fixed 20 bytes and stands directly before the end record.
    auto locator = read_at(fd, end_offset - 20, 20);
    if (!locator) return std::move(locator).take_error();
    if (u32(locator->data()) == kZip64LocatorSignature) {
      if (u32(locator->data() + 16) > 1) {
        return unsupported("Support for multi-disk files is not implemented");
      }
      auto record64 = read_at(fd, u64(locator->data() + 8), 56);
      if (!record64) return std::move(record64).take_error();
      const unsigned char* r = record64->data();
      if (u32(r) != kZip64EndSignature) return invalid("Invalid Zip64 central directory end");
      disk = u32(r + 16);
      directory_disk = u32(r + 20);
      entries_on_disk = u64(r + 24);
      // Replaces all three values, including those that did fit the short record.
      record = {u64(r + 32), u64(r + 40), u64(r + 48)};
    }
  }
  if (disk != 0 || directory_disk != 0 || entries_on_disk != record.entries) {
    return unsupported("Support for multi-disk files is not implemented");
  }
  // Subtracting after the first comparison keeps the check free of overflow; offset plus size
  // could wrap around in 64 bits.
  if (record.directory_offset > end_offset ||
      record.directory_size > end_offset - record.directory_offset) {
    return invalid("Central directory outside the file");
  }
  return record;
}

// Applies the ZIP64 extra field and notes an AES one.
Status read_extra(const unsigned char* extra, size_t size, ZipEntryInfo& info, bool size32_max,
                  bool compressed32_max, bool offset32_max) {
  size_t pos = 0;
  // Each field is a 2-byte id, a 2-byte length and the data. Fewer than four left-over bytes are
  // ignored.
  while (pos + 4 <= size) {
    uint16_t id = u16(extra + pos), length = u16(extra + pos + 2);
    if (pos + 4 + length > size) return invalid("Invalid extra field");
    const unsigned char* field = extra + pos + 4;
    if (id == kAesExtraId) info.has_aes_extra = true;
    if (id == kZip64ExtraId) {
      size_t at = 0;
      // The ZIP64 field holds only the values whose 32-bit form is at its maximum, in fixed order
      // and without labels. With size and offset at the maximum but not the compressed size, the
      // offset is at byte 8, so the order of the takes below must not change.
      auto take = [&](uint64_t& target) -> bool {
        if (at + 8 > length) return false;
        target = u64(field + at);
        at += 8;
        return true;
      };
      if ((size32_max && !take(info.size)) || (compressed32_max && !take(info.compressed_size)) ||
          (offset32_max && !take(info.local_header_offset))) {
        return invalid("Invalid Zip64 extra field");
      }
    }
    pos += 4 + length;
  }
  return ok_status();
}

// Streams one entry. It shares ownership of the file, so it may outlive the archive object, and it
// keeps its own position, so several readers do not disturb each other.
class EntryReader : public ZipEntryReader {
 public:
  EntryReader(std::shared_ptr<base::UniqueFd> file, ZipEntryInfo info, uint64_t data_offset)
      : file_(std::move(file)), info_(std::move(info)), position_(data_offset),
        remaining_input_(info_.compressed_size) {
    if (info_.method == 8) {
      std::memset(&stream_, 0, sizeof stream_);
      // Negative window bits select raw deflate, since Zip data has no zlib header. A failed start
      // is remembered and reported by the first read.
      inflating_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    }
  }
  ~EntryReader() override {
    if (inflating_) inflateEnd(&stream_);
  }
  // Not copyable: the stream points into this object's own input buffer, and zlib's state refers
  // back to the stream.
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  const std::string& name() const override { return info_.name; }

  Result<size_t> read(char* buffer, size_t capacity) override {
    if (capacity == 0) return size_t{0};
    Result<size_t> got = info_.method == 8 ? inflate_into(buffer, capacity)
                                           : copy_into(buffer, capacity);
    if (!got) return got;
    if (*got == 0) {
      // Zero bytes mean that the entry is complete, because read has already dealt with a zero
      // capacity. An empty entry gets here on its first read, with the checksum still at 0.
      if (crc_ != info_.crc32) return Error{"Invalid checksum"};
      return size_t{0};
    }
    crc_ = static_cast<uint32_t>(
        crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(*got)));
    return got;
  }

 private:
  Result<size_t> pread_some(char* buffer, size_t capacity) {
    // Capped by the entry's remaining bytes, so a read never runs on into the next entry's header.
    size_t want = static_cast<size_t>(std::min<uint64_t>(capacity, remaining_input_));
    if (want == 0) return size_t{0};
    while (true) {
      ssize_t n = pread(file_->get(), buffer, want, static_cast<off_t>(position_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return io_error(errno);
      // The entry was checked against the file size when it was opened; an early end means that
      // the file has shrunk since then.
      if (n == 0) return invalid("unexpected end of file");
      position_ += static_cast<uint64_t>(n);
      remaining_input_ -= static_cast<uint64_t>(n);
      return static_cast<size_t>(n);
    }
  }

  Result<size_t> copy_into(char* buffer, size_t capacity) { return pread_some(buffer, capacity); }

  Result<size_t> inflate_into(char* buffer, size_t capacity) {
    if (!inflating_) return Error{"corrupt deflate stream"};
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(std::min<size_t>(capacity, UINT32_MAX));
    // Continues until the buffer is full or the stream has ended, so a result of 0 can only mean
    // the end.
    while (stream_.avail_out > 0 && !finished_) {
      if (stream_.avail_in == 0) {
        auto got = pread_some(input_, sizeof input_);
        if (!got) return std::move(got).take_error();
        // The compressed data ended before the deflate stream did.
        if (*got == 0) return Error{"corrupt deflate stream"};
        stream_.next_in = reinterpret_cast<Bytef*>(input_);
        stream_.avail_in = static_cast<uInt>(*got);
      }
      int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        finished_ = true;
      } else if (status != Z_OK) {
        // zlib does not set a message for every failure, hence the fixed text.
        return Error{stream_.msg ? stream_.msg : "corrupt deflate stream"};
      }
    }
    return static_cast<size_t>(capacity - stream_.avail_out);
  }

  std::shared_ptr<base::UniqueFd> file_;
  // Must stay declared before the remaining input, whose initial value is read from this member
  // after the parameter has been moved from.
  ZipEntryInfo info_;
  uint64_t position_;
  uint64_t remaining_input_;
  uint32_t crc_ = 0;
  z_stream stream_{};
  bool inflating_ = false;
  bool finished_ = false;
  char input_[kInputChunk];
};

}  // namespace

// The count as the end record states it, without reading the directory. Repeated names are counted
// here but merged by open, whose list can therefore be shorter. The descriptor stays with the
// caller.
Result<uint64_t> ZipArchive::announced_entries(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return io_error(errno);
  auto end = read_end_record(fd, static_cast<uint64_t>(st.st_size));
  if (!end) return std::move(end).take_error();
  return end->entries;
}

Result<ZipArchive> ZipArchive::open(base::UniqueFd file) {
  auto shared = std::make_shared<base::UniqueFd>(std::move(file));
  int fd = shared->get();
  struct stat st {};
  if (fstat(fd, &st) != 0) return io_error(errno);
  uint64_t file_size = static_cast<uint64_t>(st.st_size);
  auto end = read_end_record(fd, file_size);
  if (!end) return std::move(end).take_error();
  // Checked before the read, which allocates the full directory size.
  if (end->directory_size > 512u * 1024 * 1024) return invalid("Central directory too large");
  auto directory = read_at(fd, end->directory_offset, static_cast<size_t>(end->directory_size));
  if (!directory) return std::move(directory).take_error();

  std::vector<ZipEntryInfo> entries;
  std::unordered_map<std::string, size_t> first_place;
  const unsigned char* p = directory->data();
  size_t remaining = directory->size();
  // Every round uses up at least 46 bytes or fails, so an exaggerated entry count ends as soon as
  // the directory runs out.
  for (uint64_t i = 0; i < end->entries; ++i) {
    if (remaining < 46 || u32(p) != kCentralHeaderSignature) {
      return invalid("Invalid central directory header");
    }
    ZipEntryInfo info;
    info.flags = u16(p + 8);
    info.method = u16(p + 10);
    info.crc32 = u32(p + 16);
    info.compressed_size = u32(p + 20);
    info.size = u32(p + 24);
    size_t name_size = u16(p + 28), extra_size = u16(p + 30), comment_size = u16(p + 32);
    info.local_header_offset = u32(p + 42);
    size_t record_size = 46 + name_size + extra_size + comment_size;
    if (record_size > remaining) return invalid("Invalid central directory header");
    info.name = decode_name(p + 46, name_size, (info.flags & kFlagUtf8) != 0);
    // The three flags are worked out from the 32-bit values before read_extra overwrites them with
    // the 64-bit ones.
    if (Status extra = read_extra(p + 46 + name_size, extra_size, info, info.size == 0xFFFFFFFF,
                                  info.compressed_size == 0xFFFFFFFF,
                                  info.local_header_offset == 0xFFFFFFFF);
        !extra) {
      return std::move(extra).take_error();
    }
    // A repeated name keeps its first place but takes the later record: a, b, a gives two entries,
    // a with the data of the third record, then b. The stored indexes stay valid because nothing
    // is removed from the list.
    auto [it, inserted] = first_place.try_emplace(info.name, entries.size());
    if (inserted) {
      entries.push_back(std::move(info));
    } else {
      entries[it->second] = std::move(info);
    }
    p += record_size;
    remaining -= record_size;
  }
  return ZipArchive(std::move(shared), file_size, std::move(entries));
}

Result<std::unique_ptr<ZipEntryReader>> ZipArchive::open_entry(size_t index) const {
  // The index is not checked; it must be below the number of entries.
  const ZipEntryInfo& info = entries_[index];
  if (info.flags & kFlagEncrypted) return unsupported("Password required to decrypt file");
  auto local = read_at(file_->get(), info.local_header_offset, 30);
  if (!local) return std::move(local).take_error();
  if (u32(local->data()) != kLocalHeaderSignature) return invalid("Invalid local file header");
  if (info.method != 0 && info.method != 8) return unsupported("Compression method not supported");
  if (info.has_aes_extra) return Error{"The password provided is incorrect"};
  // The name and extra lengths are taken from the local header because they may differ from those
  // in the central directory. A header at 1000 with a 5-byte name and 20 extra bytes puts the data
  // at 1055. The compressed size still comes from the central directory.
  uint64_t data_offset = info.local_header_offset + 30 + u16(local->data() + 26) +
                         u16(local->data() + 28);
  if (data_offset > file_size_ || info.compressed_size > file_size_ - data_offset) {
    return invalid("Entry data outside the file");
  }
  return std::unique_ptr<ZipEntryReader>(std::make_unique<EntryReader>(file_, info, data_offset));
}

}  // namespace hmr::transcode
