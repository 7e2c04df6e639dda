// The messages between the program and a decoding worker, and their bytes.
//
// A frame is a u32 length (of what follows) and a body: a u8 message type, a
// u32 job id and the type's fields, all integers little-endian. One frame is
// one datagram on the worker's socket; a descriptor that belongs to it (the
// file to read, or a sealed memfd of bytes) travels beside it. Both sides
// read the other's frames as hostile bytes: every field is checked, nothing
// sizes or indexes anything before it is, and a frame has exactly one
// encoding (decode then encode gives the same bytes).
//
// A job: the program sends a Request; the worker may answer kNeedBudget once,
// before it decodes pixels, and waits for a kGo; then it sends one final
// reply (kEncoded, kAsStored or kFailed). A kHeaders request is one job per
// file, file i having the id id + i; they are answered in order by kHeaders
// replies, each holding the entries of a run of them. Pure functions; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "media/image/image_codec.h"

namespace hmr::media::decoding {

enum class JobKind : std::uint8_t {
  kHeaders = 1,     // 1 to kMaxHeaderFiles files: each one's header, as files_info reads it
  kThumbnail,       // file: a thumbnail in a `box` square
  kReduced,         // file: the viewer's reduced picture in a `box` square
  kWholePicture,    // file: sent as stored, or re-encoded (whole_image.h)
  kScreenImage,     // file: reduced when it is larger than `box`, else as `then` says
  kTiffAsPng,       // file: the upright picture as PNG
  kCover,           // MP3 file: the cover picture's bytes as stored, or re-encoded
  kCoverThumbnail,  // MP3 file: a thumbnail of the cover picture
  kPictureToPng,    // sealed memfd of bytes in `format` (none: by signature): PNG
  kGo,              // the program's answer to kNeedBudget: decode now
};

// Files of one kHeaders request: sent together, their descriptors in one
// message, so that reading many small headers is not all system calls.
inline constexpr std::size_t kMaxHeaderFiles = 32;

// Program to worker. kHeaders comes with one descriptor per file, kGo with
// none, every other kind with one.
struct Request {
  std::uint32_t id = 0;
  JobKind kind = JobKind::kHeaders;
  std::uint32_t box = 0;
  // The file's extension hint, or the stated format of memory-held bytes.
  std::optional<image::ImageFormat> format;
  // kScreenImage only: what a picture that is not reduced becomes:
  // kWholePicture, kTiffAsPng, or none (the worker answers kAsStored).
  std::optional<JobKind> then;
  // kHeaders only: each file's extension hint.
  std::vector<std::optional<image::ImageFormat>> hints;
  bool operator==(const Request&) const = default;
};

enum class ReplyKind : std::uint8_t {
  kNeedBudget = 1,  // before the pixels: `need_bytes` of memory for `pixel_bytes` of picture
  kHeaders,         // `entries`: the headers of files id, id + 1, ...
  kEncoded,         // `form`, `size`: the bytes inline, or in a sealed memfd beside
  kAsStored,        // the file is sent as it is stored
  kFailed,          // `text`
};

enum class EncodedForm : std::uint8_t {
  kJpeg = 1,
  kPng,
  kRaw,  // bytes as stored (a cover picture); the program names their type
};

// The answer to a job that ended unexpectedly: a fault inside the worker, or
// a worker that died, was ended or answered garbage.
inline constexpr const char* kImageUnreadableText = "Bild konnte nicht gelesen werden";

// The CPU seconds that decoding `pixel_bytes` of picture may take on top of
// a job's own budget: `per_limit` for a picture of the decode limit, in
// proportion below it (rounded up).
unsigned decode_cpu_seconds(std::uint64_t pixel_bytes, unsigned per_limit);

// Results up to this size come inline; larger ones in a memfd.
inline constexpr std::size_t kMaxInlineBytes = 64 * 1024;
// No result is larger: a PNG of the largest picture the decode limit allows,
// with room for its filter bytes and zlib's framing.
inline constexpr std::uint64_t kMaxResultBytes = image::kDecodeLimitBytes * 2;
inline constexpr std::size_t kMaxTextBytes = 4096;

// The largest frame either side sends.
inline constexpr std::size_t kMaxRequestFrameBytes = 16 + kMaxHeaderFiles;
inline constexpr std::size_t kMaxReplyFrameBytes = kMaxInlineBytes + 32;

// One file of a kHeaders reply: its header, or why it has none.
struct HeaderEntry {
  std::optional<image::ImageHeader> header;
  std::string text;  // without a header: the failure, 1 to kMaxTextBytes bytes
};
// Entries of one kHeaders reply: 1 to kMaxHeaderFiles.
std::size_t encoded_size(const HeaderEntry& entry);
inline constexpr std::size_t kHeadersReplyOverhead = 10;

// Worker to program.
struct Reply {
  std::uint32_t id = 0;
  ReplyKind kind = ReplyKind::kFailed;
  std::uint64_t need_bytes = 0;
  std::uint64_t pixel_bytes = 0;
  std::vector<HeaderEntry> entries;
  EncodedForm form = EncodedForm::kJpeg;
  std::uint64_t size = 0;  // kEncoded: the bytes' length
  bool in_memfd = false;   // kEncoded: a descriptor comes beside
  std::string bytes;       // kEncoded inline: the bytes; kFailed: the text
};

std::vector<std::uint8_t> encode_request(const Request& request);
std::vector<std::uint8_t> encode_reply(const Reply& reply);

// The message of one whole frame, or why it is not one.
Result<Request> decode_request(std::span<const std::uint8_t> frame);
Result<Reply> decode_reply(std::span<const std::uint8_t> frame);

// The descriptors a message comes with.
int descriptor_count(const Request& request);
int descriptor_count(const Reply& reply);

bool same_header(const image::ImageHeader& a, const image::ImageHeader& b);
bool operator==(const HeaderEntry& a, const HeaderEntry& b);

}  // namespace hmr::media::decoding
