/*
 * Turns one request into one response. Refused, stream and no-cover kinds are answered straight
 * away; the rest go through image_work, which yields bytes with a MIME type, a file region or an
 * error. The end of serve_media_request maps these three to a 200 or a failure status, and an
 * exception from the image work is first turned into an error so that it takes the same way out.
 */
#include "media/media_serve.h"

#include <span>
#include <string>
#include <variant>

#include "media/byte_range.h"
#include "media/image/image_codec.h"
#include "media/media_types.h"
#include "media/mp3_cover.h"
#include "media/prepared_screen_image.h"
#include "media/screen_image.h"
#include "media/whole_image.h"

namespace hmr::media {

namespace {

// What the image and cover work yields: bytes with their MIME type, a file
// sent as stored, or an error text.
struct Payload {
  std::string bytes;
  std::string mime;
};
using WorkResult = std::variant<Payload, FileRegion, Error>;

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copies the encoded bytes into a string because a response body is one; an error passes through
// unchanged.
WorkResult from_encoded(Result<image::EncodedImage> encoded) {
  if (!encoded) return std::move(encoded).take_error();
  const auto& bytes = encoded->bytes;
  return Payload{std::string(bytes.begin(), bytes.end()), std::string(encoded->mime)};
}

const char* whole_image_mime(std::string_view path) {
  const std::string extension = files::lower_extension(path);
  if (extension == "png") return "image/png";
  if (extension == "bmp" || extension == "dib") return "image/bmp";
  if (extension == "gif") return "image/gif";
  return "image/jpeg";  // jpg, jpe, jpeg, jfif
}

// `width` is the thumbnail box, `box` the reduced picture's.
WorkResult image_work(MediaKind kind, const std::string& path, std::uint32_t width,
                      std::uint32_t box) {
  switch (kind) {
    case MediaKind::kCoverThumbnail: {
      Result<std::string> cover = read_mp3_cover(path);
      if (!cover) return std::move(cover).take_error();
      return from_encoded(image::make_bytes_thumbnail(as_bytes(*cover), width));
    }
    case MediaKind::kCover: {
      Result<std::string> cover = read_mp3_cover(path);
      if (!cover) return std::move(cover).take_error();
      // The type is read from the bytes before the next line moves them out.
      std::string mime = cover_mime_type(as_bytes(*cover));
      return Payload{std::move(cover).value(), std::move(mime)};
    }
    case MediaKind::kImageThumbnail:
      return from_encoded(image::make_file_thumbnail(path, width));
    case MediaKind::kScreenImage: {
      // May block while the picture is still being made. An empty result, including after a failed
      // preparation, falls through to the ordinary work below.
      if (auto prepared = PREPARED_SCREEN_IMAGE().take(path, box)) {
        return from_encoded(std::move(*prepared));
      }
      Result<ScreenImageForm> form = screen_image_form(path, box);
      if (!form) return std::move(form).take_error();
      if (*form == ScreenImageForm::kReduced) return from_encoded(image::make_file_reduced(path, box));
      // A picture that is not reduced has its kind worked out again with an empty query, so the
      // screen box no longer plays a part.
      return image_work(media_kind(path, MediaQuery{}), path, 0, 0);
    }
    case MediaKind::kTiffAsPng: {
      Result<std::vector<std::uint8_t>> png = image::load_as_png(path);
      if (!png) return std::move(png).take_error();
      return Payload{std::string(png->begin(), png->end()), std::string(image::kPngMime)};
    }
    default: {  // kWholeImage
      Result<WholeImage> whole = prepare_whole_image(path);
      if (!whole) return std::move(whole).take_error();
      if (auto* upright = std::get_if<UprightPng>(&*whole)) {
        return Payload{std::string(upright->bytes.begin(), upright->bytes.end()),
                       std::string(image::kPngMime)};
      }
      // Moved out of the variant, so that the open descriptor passes on to the response.
      return std::get<FileRegion>(std::move(*whole));
    }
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
      // The view points into request.range, which lives until this function returns.
      const std::optional<std::string_view> range =
          request.range ? std::optional<std::string_view>(*request.range) : std::nullopt;
      request.responder.respond(serve_byte_range(path, range, piece_cap));
      return;
    }
    case MediaKind::kNoCover:
      // This 404 has an empty body, unlike the one for a cover that failed to read, which carries
      // the error text.
      request.responder.respond(simple_response(404, {}, "text/plain"));
      return;
    default:
      break;
  }

  // Failures of a cover are 404 (the page falls back to its music icon),
  // failures of an image 500.
  const int failure_status = files::is_av_media(path) ? 404 : 500;
  // A default-constructed variant would hold an empty Payload, which the code below would send as
  // a 200.
  WorkResult result = Error{kImageUnreadableText};
  try {
    // An absent width or box becomes 0; the cover, TIFF and whole-image branches read neither.
    result = image_work(kind, path, request.asks.thumb_width.value_or(0),
                        request.asks.screen_box.value_or(0));
  } catch (...) {
    // A fault a library raised instead of returning an error.
    result = Error{kImageUnreadableText};
  }
  // Answering happens outside the try block, so an exception from the sink is not taken for an
  // unreadable image.
  if (auto* payload = std::get_if<Payload>(&result)) {
    request.responder.respond(simple_response(200, std::move(payload->bytes), payload->mime));
  } else if (auto* file = std::get_if<FileRegion>(&result)) {
    request.responder.respond(simple_file_response(200, std::move(*file), whole_image_mime(path)));
  } else {
    request.responder.respond(error_response(failure_status, std::get<Error>(result).text));
  }
}

}  // namespace hmr::media
