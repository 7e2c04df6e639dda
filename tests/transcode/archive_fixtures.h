// Archive fixtures the tests build in memory: ZIP files with exactly the
// header fields a case needs (methods, flags, damaged CRCs or headers, ZIP64)
// and tar.xz files through libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hmr::transcode::testing {

// `damage_crc` and `damage_local_header` each spoil a single field and leave the rest of the
// archive consistent. `stated_size` changes what the headers claim, not the bytes stored or the
// compressed size.
struct ZipFixtureEntry {
  std::string name;
  std::string data;
  uint16_t method = 0;  // 0 stored, 8 deflated; others are stored as given
  uint16_t flags = 0;
  bool damage_crc = false;
  bool damage_local_header = false;
  bool aes_extra = false;
  // The uncompressed size the headers state; the data's own when unset.
  std::optional<uint64_t> stated_size = std::nullopt;
};

// Little-endian, as ZIP requires; bits above the low 16 are dropped. put32 and put64 build on it,
// low half first: 0x04034b50 comes out as 50 4b 03 04, which is "PK\3\4".
inline void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void put64(std::string& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

// Negative window bits give a bare deflate stream without the zlib header and trailer, which is
// how ZIP holds method 8. deflateBound makes the buffer large enough for a single call with
// Z_FINISH, and total_out then gives the real length.
inline std::string raw_deflate(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// With `zip64`, sizes, offsets and counts go through the ZIP64 records.
inline std::string make_zip(const std::vector<ZipFixtureEntry>& entries, bool zip64 = false) {
  std::string out, central;
  for (const ZipFixtureEntry& e : entries) {
    std::string stored = e.method == 8 ? raw_deflate(e.data) : e.data;
    // The CRC covers the uncompressed bytes; flipping its lowest bit is certain to make it wrong,
    // in both headers.
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    if (e.damage_crc) crc ^= 1;
    std::string extra;
    // The length 7 counts what follows it: 2 + 2 + 1 + 2 bytes. The data stays unencrypted, and
    // just the central record carries this field, since the local header states an extra length of
    // 0.
    if (e.aes_extra) {
      put16(extra, 0x9901);
      put16(extra, 7);
      put16(extra, 2);
      extra += "AE";
      extra += '\x03';
      put16(extra, e.method);
    }
    const uint64_t size = e.stated_size.value_or(e.data.size());
    uint64_t offset = out.size();
    // The damaged signature starts with "Q" instead of "P". The central record still points here,
    // so a reader that goes by the directory meets the damage when it follows the offset.
    put32(out, e.damage_local_header ? 0x04034b51 : 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, 0);
    put32(out, crc);
    put32(out, static_cast<uint32_t>(stored.size()));
    put32(out, static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFF)));
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += stored;

    std::string central_extra = extra;
    if (zip64) {
      // 24 is three 8-byte values, and their order is fixed by the format: uncompressed size,
      // compressed size, header offset. A reader takes them from here because the matching 32-bit
      // fields below hold 0xFFFFFFFF.
      put16(central_extra, 0x0001);
      put16(central_extra, 24);
      put64(central_extra, size);
      put64(central_extra, stored.size());
      put64(central_extra, offset);
    }
    put32(central, 0x02014b50);
    put16(central, 45);
    put16(central, 20);
    put16(central, e.flags);
    put16(central, e.method);
    put32(central, 0);
    put32(central, crc);
    put32(central, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(stored.size()));
    put32(central, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(size));
    put16(central, static_cast<uint32_t>(e.name.size()));
    put16(central, static_cast<uint32_t>(central_extra.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(offset));
    central += e.name;
    central += central_extra;
  }
  // Records were gathered apart from the entries, so the directory starts exactly where the last
  // entry's data ends.
  uint64_t central_offset = out.size();
  out += central;
  if (zip64) {
    uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
    // The record's size leaves out its signature and this field itself: 2 + 2 + 4 + 4 + 4 * 8 =
    // 44.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, central.size());
    put64(out, central_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_offset);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
  put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(central.size()));
  put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(central_offset));
  put16(out, 0);
  return out;
}

struct TarFixtureEntry {
  std::string name;
  std::string data;
  unsigned type = AE_IFREG;  // AE_IFLNK takes `data` as the link target
};

// Filter and format must be set before the archive is opened. The output goes into a fixed buffer
// of 8 MiB, so the compressed result has to fit in that. Closing flushes what xz still holds back,
// which is why `used` is read only afterwards.
inline std::string make_tar_xz(const std::vector<TarFixtureEntry>& entries) {
  archive* writer = archive_write_new();
  archive_write_add_filter_xz(writer);
  archive_write_set_format_pax_restricted(writer);
  std::vector<char> buffer(8 << 20);
  size_t used = 0;
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const TarFixtureEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0755);
    if (e.type == AE_IFLNK) {
      archive_entry_set_symlink(entry, e.data.c_str());
      archive_entry_set_size(entry, 0);
    } else {
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(writer, entry);
    if (e.type == AE_IFREG) archive_write_data(writer, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

}  // namespace hmr::transcode::testing
