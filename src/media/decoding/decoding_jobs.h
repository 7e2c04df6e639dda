// The decoding jobs as the program asks for them. The program opens the file
// (regular files only, without blocking, with the texts it always gave), a
// worker of the pool decodes it, and the answer is the codec's, as if the
// decoding had run here. A job whose worker died, passed a limit, gave no
// answer within the pool's wall-clock limit or answered garbage gets
// kImageUnreadableText; the file's version is remembered and answered so
// again without a worker, and the next job gets a fresh worker. Decodes wait
// for the pool's memory budget. Blocking; any thread but the main thread.
//
//   Result<MadePicture> thumb = run_file_job(DECODER_POOL(), JobKind::kThumbnail, path, 256);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "media/decoding/decoder_pool.h"
#include "media/decoding/decoder_wire.h"
#include "media/image/image_codec.h"
#include "media/media_response.h"

namespace hmr::media::decoding {

// Bytes a worker made: inline, or a sealed memfd that a response streams.
struct MadeBytes {
  EncodedForm form = EncodedForm::kJpeg;
  std::string bytes;                 // inline
  std::optional<FileRegion> memfd;   // the whole memfd, read-only for good
  std::uint64_t size() const { return memfd ? memfd->length : bytes.size(); }
  // The MIME type: JPEG, PNG, or for bytes as stored by their first bytes.
  std::string mime() const;
  // The bytes in memory (a memfd is read).
  Result<std::string> take_bytes() &&;
};

// A made picture, or the job's own open file when it goes as stored.
using MadePicture = std::variant<MadeBytes, FileRegion>;

// A file job (every kind but kHeader and kPictureToPng) on `path`. Opening
// errors are those of image::open_image_reader, for kCover and
// kCoverThumbnail those of read_mp3_cover.
Result<MadePicture> run_file_job(DecoderPool& pool, JobKind kind, const std::string& path,
                                 std::uint32_t box = 0, std::optional<JobKind> then = std::nullopt);

// Headers of many files, pipelined to one worker at a time; one result per
// path, in order, each with the text image::open_image_reader and
// ImageReader::read_header would give.
std::vector<Result<image::ImageHeader>> read_headers(DecoderPool& pool,
                                                     std::span<const std::string> paths);

// Memory-held bytes (a clipboard picture) in `format` (none: by signature)
// as PNG.
Result<std::string> picture_to_png(DecoderPool& pool, std::span<const std::uint8_t> bytes,
                                   std::optional<image::ImageFormat> format);

}  // namespace hmr::media::decoding
