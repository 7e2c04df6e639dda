#include "media/media_serve.h"

#include <string>
#include <variant>

#include "media/byte_range.h"
#include "media/decoding/decoding_jobs.h"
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

// What a worker made goes on as it came: inline bytes moved, a memfd streamed.
WorkResult from_made(MadeBytes made) {
  std::string mime = made.mime();
  if (made.memfd) return FileAnswer{std::move(*made.memfd), std::move(mime)};
  return Payload{std::move(made.bytes), std::move(mime)};
}

// A decoding job's answer; a picture sent as stored goes with the type of
// its extension.
WorkResult from_job(Result<MadePicture> made, std::string_view stored_mime) {
  if (!made) return std::move(made).take_error();
  if (auto* stored = std::get_if<FileRegion>(&*made)) {
    return FileAnswer{std::move(*stored), std::string(stored_mime)};
  }
  return from_made(std::move(std::get<MadeBytes>(*made)));
}

// Everything that decodes runs in a decoding worker.
WorkResult image_work(const MediaRequest& request) {
  const std::string& path = request.file_path;
  const MediaType& type = *request.type;
  const std::uint32_t width = request.asks.thumb_width.value_or(0);
  const std::uint32_t box = request.asks.screen_box.value_or(0);
  auto run = [&](JobKind job, std::uint32_t size = 0, std::optional<JobKind> then = {}) {
    return from_job(run_file_job(DECODER_POOL(), job, path, size, then), type.mime);
  };
  switch (request.kind) {
    case MediaKind::kCoverThumbnail: return run(JobKind::kCoverThumbnail, width);
    case MediaKind::kCover: return run(JobKind::kCover);
    case MediaKind::kImageThumbnail: return run(JobKind::kThumbnail, width);
    case MediaKind::kScreenImage: {
      if (auto prepared = PREPARED_SCREEN_IMAGE().take(path, box)) {
        return from_made(std::move(*prepared));
      }
      // A picture that is not reduced comes as it would without "s=".
      return run(JobKind::kScreenImage, box,
                 type.sent_as_stored ? JobKind::kWholePicture : JobKind::kTiffAsPng);
    }
    case MediaKind::kTiffAsPng: return run(JobKind::kTiffAsPng);
    case MediaKind::kWholeImage: return run(JobKind::kWholePicture);
    case MediaKind::kRefused:
    case MediaKind::kStream:
    case MediaKind::kNoCover: break;  // answered without picture work
  }
  return Error{decoding::kImageUnreadableText};
}

}  // namespace

void serve_media_request(MediaRequest request) {
  switch (request.kind) {
    case MediaKind::kRefused:
      request.responder.respond(error_response(403, kUnsupportedText));
      return;
    case MediaKind::kStream: {
      const std::optional<std::string_view> range =
          request.range ? std::optional<std::string_view>(*request.range) : std::nullopt;
      request.responder.respond(serve_byte_range(request.file_path, range, request.type->mime));
      return;
    }
    case MediaKind::kNoCover:
      request.responder.respond(simple_response(404, {}, "text/plain"));
      return;
    default:
      break;
  }

  WorkResult result = Error{decoding::kImageUnreadableText};
  try {
    result = image_work(request);
  } catch (...) {
    // A fault a library raised instead of returning an error.
    result = Error{decoding::kImageUnreadableText};
  }
  if (auto* payload = std::get_if<Payload>(&result)) {
    request.responder.respond(simple_response(200, std::move(payload->bytes), payload->mime));
  } else if (auto* file = std::get_if<FileAnswer>(&result)) {
    request.responder.respond(simple_file_response(200, std::move(file->file), file->mime));
  } else {
    request.responder.respond(
        error_response(request.type->failure_status, std::get<Error>(result).text));
  }
}

}  // namespace hmr::media
