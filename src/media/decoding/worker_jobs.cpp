#include "media/decoding/worker_jobs.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/os_error.h"
#include "media/decoding/decoder_channel.h"
#include "media/mp3_cover.h"
#include "media/screen_image.h"
#include "media/whole_image.h"

namespace hmr::media::decoding {
namespace {

using image::ImageHeader;
using image::ImageReader;

// At most kMaxTextBytes, cut where no UTF-8 sequence is split; never empty.
std::string reply_text(std::string text) {
  if (text.empty()) return kImageUnreadableText;
  if (text.size() <= kMaxTextBytes) return text;
  std::size_t cut = kMaxTextBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

FinalReply failed(std::string text) {
  FinalReply final;
  final.reply.kind = ReplyKind::kFailed;
  final.reply.bytes = reply_text(std::move(text));
  return final;
}

FinalReply as_stored() {
  FinalReply final;
  final.reply.kind = ReplyKind::kAsStored;
  return final;
}

FinalReply encoded(EncodedForm form, std::span<const std::uint8_t> bytes) {
  FinalReply final;
  final.reply.kind = ReplyKind::kEncoded;
  final.reply.form = form;
  final.reply.size = bytes.size();
  if (bytes.size() > kMaxResultBytes) return failed(base::os_error_text(EFBIG));
  if (bytes.size() <= kMaxInlineBytes) {
    final.reply.bytes.assign(bytes.begin(), bytes.end());
    return final;
  }
  Result<base::UniqueFd> memfd = make_sealed_memfd(bytes);
  if (!memfd) return failed(memfd.error());
  final.reply.in_memfd = true;
  final.memfd = std::move(memfd).value();
  return final;
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

FinalReply from_encoded(Result<image::EncodedImage> made) {
  if (!made) return failed(made.error());
  const EncodedForm form = made->mime == image::kPngMime ? EncodedForm::kPng : EncodedForm::kJpeg;
  return encoded(form, made->bytes);
}

FinalReply from_png(Result<std::vector<std::uint8_t>> png) {
  if (!png) return failed(png.error());
  return encoded(EncodedForm::kPng, *png);
}

// A job on a file: its reader and header, read before anything is decoded.
// The reader keeps the header, so what it is handed to reads it no more.
struct OpenedPicture {
  ImageReader reader;
  ImageHeader header;
};

Result<OpenedPicture> open_picture(base::UniqueFd file, const Request& request) {
  Result<ImageReader> reader = image::image_reader_from_fd(std::move(file), request.format);
  if (!reader) return std::move(reader).take_error();
  Result<ImageHeader> header = reader->read_header();
  if (!header) return std::move(header).take_error();
  return OpenedPicture{std::move(reader).value(), *header};
}

// Decoded, turned (a second picture) and written as PNG (whose buffer grows
// by doubling) or JPEG: measured at four times the pixels for noise.
BeforeDecoding reencoding_budget(const BudgetAsk& ask_budget) {
  return [&ask_budget](const ImageHeader& header) { return ask_budget(decode_cost(header, 4)); };
}

FinalReply whole_picture(OpenedPicture picture, const BudgetAsk& ask_budget) {
  // Judged by its header and a walk through the file; decoded only to be re-encoded.
  Result<WholeImage> whole = prepare_whole_image(std::move(picture.reader),
                                                 reencoding_budget(ask_budget));
  if (!whole) return failed(whole.error());
  if (auto* made = std::get_if<image::EncodedImage>(&*whole)) return from_encoded(std::move(*made));
  return as_stored();
}

FinalReply tiff_as_png(OpenedPicture picture, const BudgetAsk& ask_budget) {
  // As a turned whole picture.
  Status budget = ask_budget(decode_cost(picture.header, 4));
  if (!budget) return failed(budget.error());
  return from_png(image::load_as_png(std::move(picture.reader)));
}

// A reduced picture asks for what its decode and encode hold at once (far
// less than the whole picture when a JPEG is shrunk in strips), its CPU time
// still by the whole picture's pixels.
FinalReply reduced_picture(OpenedPicture picture, std::uint32_t box, const BudgetAsk& ask_budget) {
  const DecodeCost whole = decode_cost(picture.header, 1);
  const image::MemoryAsk ask = [&](std::uint64_t bytes) {
    return ask_budget(DecodeCost{std::max(kMinimumDecodeBytes, bytes), whole.pixels});
  };
  return from_encoded(image::make_file_reduced(std::move(picture.reader), box, ask));
}

FinalReply file_job(const Request& request, base::UniqueFd file, const BudgetAsk& ask_budget) {
  Result<OpenedPicture> opened = open_picture(std::move(file), request);
  if (!opened) return failed(opened.error());
  OpenedPicture& picture = *opened;
  switch (request.kind) {
    case JobKind::kThumbnail: {
      Status budget = ask_budget(decode_cost(picture.header, 1));
      if (!budget) return failed(budget.error());
      return from_encoded(image::make_file_thumbnail(std::move(picture.reader), request.box));
    }
    case JobKind::kReduced:
      return reduced_picture(std::move(picture), request.box, ask_budget);
    case JobKind::kWholePicture:
      return whole_picture(std::move(picture), ask_budget);
    case JobKind::kTiffAsPng:
      return tiff_as_png(std::move(picture), ask_budget);
    case JobKind::kScreenImage: {
      Result<ScreenImageForm> form = screen_image_form(picture.header, request.box);
      if (!form) return failed(form.error());
      if (*form == ScreenImageForm::kReduced) {
        return reduced_picture(std::move(picture), request.box, ask_budget);
      }
      if (!request.then) return as_stored();
      if (*request.then == JobKind::kTiffAsPng) return tiff_as_png(std::move(picture), ask_budget);
      return whole_picture(std::move(picture), ask_budget);
    }
    default:
      return failed(kImageUnreadableText);
  }
}

FinalReply cover_job(const Request& request, const base::UniqueFd& file,
                     const BudgetAsk& ask_budget) {
  Result<std::string> cover = read_mp3_cover_of(file.get());
  if (!cover) return failed(cover.error());
  if (request.kind == JobKind::kCover) {
    // Judged as a whole picture is, by its own header.
    Result<WholeCover> whole =
        prepare_whole_cover(std::move(cover).value(), reencoding_budget(ask_budget));
    if (!whole) return failed(whole.error());
    if (auto* made = std::get_if<image::EncodedImage>(&*whole)) {
      return from_encoded(std::move(*made));
    }
    return encoded(EncodedForm::kRaw, as_bytes(std::get<std::string>(*whole)));
  }
  // Decoded by its signature alone, not turned.
  Result<ImageHeader> header = image::read_image_header(as_bytes(*cover), std::nullopt);
  if (!header) return failed(header.error());
  Status budget = ask_budget(decode_cost(*header, 1));
  if (!budget) return failed(budget.error());
  return from_encoded(image::make_bytes_thumbnail(as_bytes(*cover), request.box));
}

// The bytes of a sealed memfd, mapped for as long as the job runs.
class MappedBytes {
 public:
  static Result<MappedBytes> of(int fd) {
    Result<std::uint64_t> size = sealed_memfd_size(fd);
    if (!size) return std::move(size).take_error();
    MappedBytes mapped;
    if (*size == 0) return mapped;
    void* address = ::mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED) return base::last_os_error();
    mapped.bytes_ = {static_cast<const std::uint8_t*>(address), static_cast<std::size_t>(*size)};
    return mapped;
  }
  MappedBytes(MappedBytes&& other) noexcept : bytes_(std::exchange(other.bytes_, {})) {}
  MappedBytes& operator=(MappedBytes&&) = delete;
  ~MappedBytes() {
    if (!bytes_.empty()) ::munmap(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size());
  }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  MappedBytes() = default;
  std::span<const std::uint8_t> bytes_;
};

FinalReply picture_to_png(const Request& request, const base::UniqueFd& memfd, const BudgetAsk& ask_budget) {
  Result<MappedBytes> mapped = MappedBytes::of(memfd.get());
  if (!mapped) return failed(mapped.error());
  const std::span<const std::uint8_t> bytes = mapped->bytes();
  // A header the codec cannot read leaves its own text to the decode.
  Result<ImageHeader> header = image::read_image_header(bytes, request.format);
  // Decoded and written as PNG.
  Status budget = ask_budget(header ? decode_cost(*header, 3) : DecodeCost{kMinimumDecodeBytes, 0});
  if (!budget) return failed(budget.error());
  Result<image::Image> picture = image::decode_image(bytes, request.format);
  if (!picture) return failed(picture.error());
  return from_png(image::encode_png(*picture));
}

}  // namespace

DecodeCost decode_cost(const ImageHeader& header, int copies) {
  std::uint64_t pixels = 0;
  const bool overflow =
      __builtin_mul_overflow(std::uint64_t{header.width}, std::uint64_t{header.height}, &pixels) ||
      __builtin_mul_overflow(pixels, std::uint64_t(image::bytes_per_pixel(header.layout)), &pixels);
  if (overflow || pixels > image::kDecodeLimitBytes) pixels = image::kDecodeLimitBytes;
  const std::uint64_t memory = pixels * static_cast<std::uint64_t>(std::max(copies, 1));
  return DecodeCost{std::max(kMinimumDecodeBytes, memory), pixels};
}

HeaderEntry read_header_job(const Request& request, std::size_t index, base::UniqueFd file) {
  HeaderEntry entry;
  try {
    Result<ImageReader> reader = image::image_reader_from_fd(std::move(file), request.hints.at(index));
    Result<ImageHeader> header = reader ? reader->read_header() : std::move(reader).take_error();
    if (header) {
      entry.header = *header;
    } else {
      entry.text = reply_text(header.error());
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    entry.header.reset();
    entry.text = kImageUnreadableText;
  }
  return entry;
}

FinalReply run_job(const Request& request, base::UniqueFd input, const BudgetAsk& ask_budget) {
  FinalReply final;
  try {
    switch (request.kind) {
      case JobKind::kCover:
      case JobKind::kCoverThumbnail:
        final = cover_job(request, input, ask_budget);
        break;
      case JobKind::kPictureToPng:
        final = picture_to_png(request, input, ask_budget);
        break;
      default:
        final = file_job(request, std::move(input), ask_budget);
        break;
    }
  } catch (const std::bad_alloc&) {
    throw;  // the address-space limit: the worker's end (worker_jobs.h)
  } catch (...) {
    // A fault a library raised instead of returning an error.
    final = failed(kImageUnreadableText);
  }
  final.reply.id = request.id;
  return final;
}

}  // namespace hmr::media::decoding
