#include "media/media_serve.h"

#include <string>
#include <variant>

#include "media/byte_range.h"
#include "media/decoding/decoding_jobs.h"
#include "media/image/image_codec.h"
#include "media/media_types.h"
#include "media/prepared_screen_image.h"

namespace hmr::media {

namespace {

using decoding::DECODER_POOL;
using decoding::JobKind;
using decoding::MadeBytes;
using decoding::MadePicture;

// What the image and cover work yields: bytes with their MIME type, a file
// (the picture as stored, or what a decoding worker made), or an error text.
struct Payload {
  std::string bytes;
  std::string mime;
};
struct FileAnswer {
  FileRegion file;
  std::string mime;
};
using WorkResult = std::variant<Payload, FileAnswer, Error>;

WorkResult from_encoded(Result<image::EncodedImage> encoded) {
  if (!encoded) return std::move(encoded).take_error();
  const auto& bytes = encoded->bytes;
  return Payload{std::string(bytes.begin(), bytes.end()), std::string(encoded->mime)};
}

const char* whole_image_mime(std::string_view path) {
  const std::string extension = media::lower_extension(path);
  if (extension == "png") return "image/png";
  if (extension == "bmp" || extension == "dib") return "image/bmp";
  if (extension == "gif") return "image/gif";
  return "image/jpeg";  // jpg, jpe, jpeg, jfif
}

// A decoding job's answer; a picture sent as stored goes with the type its
// extension names.
WorkResult from_job(Result<MadePicture> made, std::string_view path) {
  if (!made) return std::move(made).take_error();
  if (auto* stored = std::get_if<FileRegion>(&*made)) {
    return FileAnswer{std::move(*stored), whole_image_mime(path)};
  }
  MadeBytes& bytes = std::get<MadeBytes>(*made);
  std::string mime = bytes.mime();
  if (bytes.memfd) return FileAnswer{std::move(*bytes.memfd), std::move(mime)};
  return Payload{std::move(bytes.bytes), std::move(mime)};
}

// `width` is the thumbnail box, `box` the reduced picture's. Everything that
// decodes runs in a decoding worker.
WorkResult image_work(MediaKind kind, const std::string& path, std::uint32_t width,
                      std::uint32_t box) {
  switch (kind) {
    case MediaKind::kCoverThumbnail:
      return from_job(run_file_job(DECODER_POOL(), JobKind::kCoverThumbnail, path, width), path);
    case MediaKind::kCover:
      return from_job(run_file_job(DECODER_POOL(), JobKind::kCover, path), path);
    case MediaKind::kImageThumbnail:
      return from_job(run_file_job(DECODER_POOL(), JobKind::kThumbnail, path, width), path);
    case MediaKind::kScreenImage: {
      if (auto prepared = PREPARED_SCREEN_IMAGE().take(path, box)) {
        return from_encoded(std::move(*prepared));
      }
      // A picture that is not reduced comes as it would without "s=".
      const JobKind whole = media_kind(path, MediaQuery{}) == MediaKind::kTiffAsPng
                                ? JobKind::kTiffAsPng
                                : JobKind::kWholePicture;
      return from_job(run_file_job(DECODER_POOL(), JobKind::kScreenImage, path, box, whole), path);
    }
    case MediaKind::kTiffAsPng:
      return from_job(run_file_job(DECODER_POOL(), JobKind::kTiffAsPng, path), path);
    default:  // kWholeImage
      return from_job(run_file_job(DECODER_POOL(), JobKind::kWholePicture, path), path);
  }
}

}  // namespace

void serve_media_request(MediaRequest request, std::optional<std::uint64_t> piece_cap) {
  const std::string& path = request.file_path;
  const MediaKind kind = request.kind;

  switch (kind) {
    case MediaKind::kRefused:
      request.responder.respond(error_response(403, kUnsupportedText));
      return;
    case MediaKind::kStream: {
      const std::optional<std::string_view> range =
          request.range ? std::optional<std::string_view>(*request.range) : std::nullopt;
      request.responder.respond(serve_byte_range(path, range, piece_cap));
      return;
    }
    case MediaKind::kNoCover:
      request.responder.respond(simple_response(404, {}, "text/plain"));
      return;
    default:
      break;
  }

  // Failures of a cover are 404 (the page falls back to its music icon),
  // failures of an image 500.
  const int failure_status = media::is_av_media(path) ? 404 : 500;
  WorkResult result = Error{kImageUnreadableText};
  try {
    result = image_work(kind, path, request.asks.thumb_width.value_or(0),
                        request.asks.screen_box.value_or(0));
  } catch (...) {
    // A fault a library raised instead of returning an error.
    result = Error{kImageUnreadableText};
  }
  if (auto* payload = std::get_if<Payload>(&result)) {
    request.responder.respond(simple_response(200, std::move(payload->bytes), payload->mime));
  } else if (auto* file = std::get_if<FileAnswer>(&result)) {
    request.responder.respond(simple_file_response(200, std::move(file->file), file->mime));
  } else {
    request.responder.respond(error_response(failure_status, std::get<Error>(result).text));
  }
}

}  // namespace hmr::media
