// How a whole picture (PNG, JPEG, GIF, BMP) reaches the page. The browser
// engine decodes what it is sent without the image module's memory limit,
// ignores a PNG's eXIf orientation, grows a GIF's screen to its frames,
// keeps every frame of an animated PNG and runs every scan of a JPEG on the
// page's thread, so the header and the file's structure (image::EngineLoad)
// are judged before the engine gets any byte:
// - a picture whose decoding would pass the limit, a GIF whose frames reach
//   past it, and a picture whose header cannot be read, are refused with the
//   image module's text, as their thumbnails are;
// - an animated PNG whose frames together would pass the limit is sent as
//   its still picture (the default image, which its thumbnail shows too),
//   re-encoded as PNG;
// - a JPEG of more than image::kMaxJpegScans scans is sent as the decoder
//   reads it, re-encoded as a baseline JPEG: the decoder ends such a file at
//   a scan that repeats what is known, and refuses one whose scans all count
//   (then so is the picture, with the decoder's text);
// - a PNG that its eXIf chunk turns is sent upright, re-encoded as PNG like a
//   TIFF, so the page sees the size that files_info and the thumbnails show;
// - every other picture is sent as stored (a JPEG's EXIF orientation is the
//   engine's to apply).
// Every re-encoded picture is upright, as the engine would have shown the
// stored one. MP3 cover pictures are judged the same way from their own
// bytes; a PNG cover stays as stored, its orientation unapplied, as the
// engine and its thumbnail leave it.
// Any thread; blocks it for the header read, the walk through the file (and
// the re-encoding).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "base/result.h"
#include "media/image/engine_load.h"
#include "media/image/image_codec.h"
#include "media/media_response.h"

namespace hmr::media {

enum class WholeImageForm {
  kAsStored,
  kUpright,   // decoded, turned upright and sent as PNG
  kStill,     // an animation too heavy to keep: its still picture, as PNG
  kBaseline,  // a JPEG of too many scans: decoded, turned upright, as baseline JPEG
};

// The form for a picture with this header and load (by default nothing
// beyond the header), or the refusal text.
Result<WholeImageForm> whole_image_form(const image::ImageHeader& header,
                                        const image::EngineLoad& load = {});

// Quality of a baseline JPEG made from a many-scan one: as high as the
// reduced versions, which pass for the engine's own scaling.
inline constexpr int kBaselineJpegQuality = image::kReducedJpegQuality;

// The open file, or the picture re-encoded (PNG or JPEG).
using WholeImage = std::variant<FileRegion, image::EncodedImage>;

// Asked with the picture's header before it is decoded to be re-encoded;
// an error ends the preparation with its text (a decoding budget).
using BeforeDecoding = std::function<Status(const image::ImageHeader& header)>;

// Opens `path`, reads its header, walks its structure and gives what to
// send. Errors are the image module's texts.
Result<WholeImage> prepare_whole_image(const std::string& path);
// The same for a file opened elsewhere.
Result<WholeImage> prepare_whole_image(image::ImageReader reader,
                                       const BeforeDecoding& before_decoding = {});

// What to send for the cover picture `cover` (the bytes of an MP3's tag): the
// bytes as stored, or the picture re-encoded. A cover in none of the four
// formats sent as pictures goes as stored, unjudged ("application/octet-
// stream", see cover_mime_type). Errors are the image module's texts.
using WholeCover = std::variant<std::string, image::EncodedImage>;
Result<WholeCover> prepare_whole_cover(std::string cover,
                                       const BeforeDecoding& before_decoding = {});

}  // namespace hmr::media
