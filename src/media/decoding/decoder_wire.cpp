/*
 * Turns Request and Reply structs into framed bytes and back. The encoders append fields to a
 * Writer, which puts the length in front at the end; the decoders check the frame's size and
 * length, then pull the fields through a Reader in the same order. The encoders check nothing,
 * while the decoders refuse the whole frame at the first field out of range, so a caller gets a
 * complete message or an error. Both directions have to change together, as do the sizes in
 * encoded_size. The functions share no state.
 */
#include "media/decoding/decoder_wire.h"

#include <algorithm>
#include <utility>

namespace hmr::media::decoding {
namespace {

// The enumerator named here has to be the highest one: the decoders refuse a format numbered above
// it. The same holds for the layout below.
constexpr std::uint8_t kFormatCount = static_cast<std::uint8_t>(image::ImageFormat::kFarbfeld) + 1;
constexpr std::uint8_t kLayoutCount = static_cast<std::uint8_t>(image::PixelLayout::kRgba32F) + 1;

class Writer {
 public:
  Writer() { body_.reserve(64); }
  void u8(std::uint8_t value) { body_.push_back(value); }
  void u16(std::uint16_t value) { little(value, 2); }
  void u32(std::uint32_t value) { little(value, 4); }
  void u64(std::uint64_t value) { little(value, 8); }
  void text(const std::string& value) { body_.insert(body_.end(), value.begin(), value.end()); }

  // The body with its length in front.
  std::vector<std::uint8_t> frame() const {
    std::vector<std::uint8_t> frame;
    frame.reserve(4 + body_.size());
    // The length leaves out its own four bytes: a kGo body is 5 bytes (kind and id), so its frame
    // is 9 bytes and starts 05 00 00 00.
    const auto length = static_cast<std::uint32_t>(body_.size());
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    frame.insert(frame.end(), body_.begin(), body_.end());
    return frame;
  }

 private:
  // Lowest byte first whatever the machine's own order: 0x0102 as a u16 goes out as 02 01.
  void little(std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) body_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  std::vector<std::uint8_t> body_;
};

// Reads a frame's fields front to back; any read past the end fails it.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool u8(std::uint8_t& out) {
    std::uint64_t value = 0;
    if (!little(1, value)) return false;
    out = static_cast<std::uint8_t>(value);
    return true;
  }
  bool u16(std::uint16_t& out) {
    std::uint64_t value = 0;
    if (!little(2, value)) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
  }
  bool u32(std::uint32_t& out) {
    std::uint64_t value = 0;
    if (!little(4, value)) return false;
    out = static_cast<std::uint32_t>(value);
    return true;
  }
  bool u64(std::uint64_t& out) { return little(8, out); }
  bool text(std::size_t length, std::string& out) {
    // Compared with what is left rather than by adding to at_, so a huge length cannot wrap around
    // and pass.
    if (length > left()) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    return true;
  }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  // On failure neither `out` nor the position changes. at_ moves only after the check and so never
  // passes the end, which keeps the subtraction in left() from wrapping.
  bool little(std::size_t count, std::uint64_t& out) {
    if (count > left()) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) out |= std::uint64_t{bytes_[at_ + i]} << (8 * i);
    at_ += count;
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

Error bad(const char* what) { return Error{std::string("malformed decoder frame: ") + what}; }

// The body after the length field, when the length is the frame's.
Result<std::span<const std::uint8_t>> body_of(std::span<const std::uint8_t> frame) {
  Reader reader(frame);
  std::uint32_t length = 0;
  if (!reader.u32(length)) return bad("no length");
  // The u32 was read, so the frame has at least 4 bytes and the subtraction cannot wrap. A
  // datagram that was cut short or has bytes appended fails here.
  if (length != frame.size() - 4) return bad("length");
  return frame.subspan(4);
}

// Shifted up by one so that 0 can mean no format: the format numbered 0 is sent as 1.
// read_optional_format undoes the shift.
std::uint8_t optional_format(std::optional<image::ImageFormat> format) {
  return format ? static_cast<std::uint8_t>(static_cast<std::uint8_t>(*format) + 1) : 0;
}

bool read_optional_format(std::uint8_t value, std::optional<image::ImageFormat>& out) {
  // kFormatCount itself is legal here, being the last format after the shift; read_entry reads an
  // unshifted format and so refuses that value.
  if (value > kFormatCount) return false;
  out = value == 0 ? std::nullopt
                   : std::optional(static_cast<image::ImageFormat>(value - 1));
  return true;
}

// An empty text is refused, so a kFailed reply or a failed entry has to carry at least one byte to
// be accepted.
bool read_text(Reader& in, std::string& text) {
  std::uint16_t length = 0;
  if (!in.u16(length)) return false;
  return length != 0 && length <= kMaxTextBytes && in.text(length, text);
}

Result<HeaderEntry> read_entry(Reader& in) {
  std::uint8_t tag = 0;
  if (!in.u8(tag)) return bad("truncated");
  HeaderEntry entry;
  // Tag 2 is a failure text and tag 1 a header; any other value fails the frame.
  if (tag == 2) {
    if (!read_text(in, entry.text)) return bad("text");
    return entry;
  }
  if (tag != 1) return bad("entry");
  image::ImageHeader header;
  // Read as plain bytes first and cast to the enums only after the range checks below, so no enum
  // ever holds a number it has no name for.
  std::uint8_t format = 0;
  std::uint8_t layout = 0;
  std::uint8_t orientation = 0;
  if (!in.u8(format) || !in.u32(header.width) || !in.u32(header.height) || !in.u8(layout) ||
      !in.u8(orientation)) {
    return bad("truncated");
  }
  // Only a decodable format has a header.
  if (format >= kFormatCount || !image::is_decodable(static_cast<image::ImageFormat>(format))) {
    return bad("format");
  }
  if (layout >= kLayoutCount) return bad("layout");
  if (orientation > 8) return bad("orientation");
  header.format = static_cast<image::ImageFormat>(format);
  header.layout = static_cast<image::PixelLayout>(layout);
  // 0 on the wire leaves the orientation unset; 1 to 8 are passed on as they are.
  if (orientation != 0) header.orientation = static_cast<image::Orientation>(orientation);
  entry.header = header;
  return entry;
}

// Relies on the job kinds being numbered without gaps from kHeaders to kPictureToPng. kGo lies
// above that range, so decode_request handles it before asking here.
bool is_job(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(JobKind::kHeaders) &&
         kind <= static_cast<std::uint8_t>(JobKind::kPictureToPng);
}

}  // namespace

std::vector<std::uint8_t> encode_request(const Request& request) {
  Writer out;
  out.u8(static_cast<std::uint8_t>(request.kind));
  out.u32(request.id);
  if (request.kind == JobKind::kHeaders) {
    // The count goes out as one byte and decode_request takes only 1 to kMaxHeaderFiles, so the
    // caller has to keep the number of hints in that range.
    out.u8(static_cast<std::uint8_t>(request.hints.size()));
    for (const auto& hint : request.hints) out.u8(optional_format(hint));
  } else if (request.kind != JobKind::kGo) {
    out.u32(request.box);
    out.u8(optional_format(request.format));
    // 0 is free to mean none because the job kinds start at 1.
    out.u8(request.then ? static_cast<std::uint8_t>(*request.then) : 0);
  }
  return out.frame();
}

Result<Request> decode_request(std::span<const std::uint8_t> frame) {
  if (frame.size() > kMaxRequestFrameBytes) return bad("too long");
  // The body is a view into `frame`, not a copy. The decoded message copies what it keeps, so the
  // frame's buffer may go once this returns.
  Result<std::span<const std::uint8_t>> body = body_of(frame);
  if (!body) return std::move(body).take_error();
  Reader in(*body);
  Request request;
  std::uint8_t kind = 0;
  if (!in.u8(kind) || !in.u32(request.id)) return bad("truncated");
  if (kind == static_cast<std::uint8_t>(JobKind::kGo)) {
    request.kind = JobKind::kGo;
    if (in.left() != 0) return bad("trailing bytes");
    return request;
  }
  if (!is_job(kind)) return bad("kind");
  request.kind = static_cast<JobKind>(kind);
  if (request.kind == JobKind::kHeaders) {
    std::uint8_t count = 0;
    if (!in.u8(count)) return bad("truncated");
    if (count == 0 || count > kMaxHeaderFiles) return bad("file count");
    for (std::uint8_t i = 0; i < count; ++i) {
      std::uint8_t hint = 0;
      if (!in.u8(hint)) return bad("truncated");
      std::optional<image::ImageFormat> format;
      if (!read_optional_format(hint, format)) return bad("format");
      request.hints.push_back(format);
    }
    if (in.left() != 0) return bad("trailing bytes");
    return request;
  }
  std::uint8_t format = 0;
  std::uint8_t then = 0;
  if (!in.u32(request.box) || !in.u8(format) || !in.u8(then)) return bad("truncated");
  if (in.left() != 0) return bad("trailing bytes");
  if (!read_optional_format(format, request.format)) return bad("format");
  if (then != 0) {
    const bool whole = then == static_cast<std::uint8_t>(JobKind::kWholePicture) ||
                       then == static_cast<std::uint8_t>(JobKind::kTiffAsPng);
    // Only a kScreenImage job may say what follows; for another kind a nonzero byte is an error
    // rather than ignored, since the field would have no meaning there.
    if (request.kind != JobKind::kScreenImage || !whole) return bad("then");
    request.then = static_cast<JobKind>(then);
  }
  return request;
}

std::vector<std::uint8_t> encode_reply(const Reply& reply) {
  Writer out;
  out.u8(static_cast<std::uint8_t>(reply.kind));
  out.u32(reply.id);
  switch (reply.kind) {
    case ReplyKind::kNeedBudget:
      out.u64(reply.need_bytes);
      out.u64(reply.pixel_bytes);
      break;
    case ReplyKind::kHeaders:
      out.u8(static_cast<std::uint8_t>(reply.entries.size()));
      for (const HeaderEntry& entry : reply.entries) {
        // A header wins when an entry has both: the text is then not sent.
        if (entry.header) {
          const image::ImageHeader& header = *entry.header;
          out.u8(1);
          out.u8(static_cast<std::uint8_t>(header.format));
          out.u32(header.width);
          out.u32(header.height);
          out.u8(static_cast<std::uint8_t>(header.layout));
          out.u8(header.orientation ? static_cast<std::uint8_t>(*header.orientation) : 0);
        } else {
          out.u8(2);
          out.u16(static_cast<std::uint16_t>(entry.text.size()));
          out.text(entry.text);
        }
      }
      break;
    case ReplyKind::kEncoded:
      out.u8(static_cast<std::uint8_t>(reply.form));
      out.u8(reply.in_memfd ? 1 : 0);
      out.u64(reply.size);
      // With a memfd the frame carries only the size; the receiver compares it with the size of
      // the descriptor's contents.
      if (!reply.in_memfd) out.text(reply.bytes);
      break;
    case ReplyKind::kAsStored:
      break;
    case ReplyKind::kFailed:
      out.u16(static_cast<std::uint16_t>(reply.bytes.size()));
      out.text(reply.bytes);
      break;
  }
  return out.frame();
}

Result<Reply> decode_reply(std::span<const std::uint8_t> frame) {
  if (frame.size() > kMaxReplyFrameBytes) return bad("too long");
  Result<std::span<const std::uint8_t>> body = body_of(frame);
  if (!body) return std::move(body).take_error();
  Reader in(*body);
  Reply reply;
  std::uint8_t kind = 0;
  if (!in.u8(kind) || !in.u32(reply.id)) return bad("truncated");
  switch (kind) {
    case static_cast<std::uint8_t>(ReplyKind::kNeedBudget):
      reply.kind = ReplyKind::kNeedBudget;
      if (!in.u64(reply.need_bytes) || !in.u64(reply.pixel_bytes)) return bad("truncated");
      break;
    case static_cast<std::uint8_t>(ReplyKind::kHeaders): {
      reply.kind = ReplyKind::kHeaders;
      std::uint8_t count = 0;
      if (!in.u8(count)) return bad("truncated");
      if (count == 0 || count > kMaxHeaderFiles) return bad("entry count");
      for (std::uint8_t i = 0; i < count; ++i) {
        Result<HeaderEntry> entry = read_entry(in);
        // One bad entry fails the whole reply, including the entries read before it.
        if (!entry) return std::move(entry).take_error();
        reply.entries.push_back(std::move(entry).value());
      }
      break;
    }
    case static_cast<std::uint8_t>(ReplyKind::kEncoded): {
      reply.kind = ReplyKind::kEncoded;
      std::uint8_t form = 0;
      std::uint8_t carrier = 0;
      if (!in.u8(form) || !in.u8(carrier) || !in.u64(reply.size)) return bad("truncated");
      if (form < static_cast<std::uint8_t>(EncodedForm::kJpeg) ||
          form > static_cast<std::uint8_t>(EncodedForm::kRaw)) {
        return bad("form");
      }
      // Taking 2 as another false or true would give one message two encodings.
      if (carrier > 1) return bad("carrier");
      reply.form = static_cast<EncodedForm>(form);
      reply.in_memfd = carrier == 1;
      if (reply.in_memfd) {
        // Inline whatever fits inline: one encoding per result.
        if (reply.size <= kMaxInlineBytes || reply.size > kMaxResultBytes) return bad("size");
      } else {
        // The bytes have no length field of their own: they are the rest of the frame, and `size`
        // must agree with that. 65536 bytes still come inline, 65537 need a memfd; an inline
        // result of 0 bytes is accepted.
        if (reply.size != in.left() || reply.size > kMaxInlineBytes) return bad("size");
        if (!in.text(in.left(), reply.bytes)) return bad("truncated");
      }
      break;
    }
    case static_cast<std::uint8_t>(ReplyKind::kAsStored):
      reply.kind = ReplyKind::kAsStored;
      break;
    case static_cast<std::uint8_t>(ReplyKind::kFailed):
      reply.kind = ReplyKind::kFailed;
      if (!read_text(in, reply.bytes)) return bad("text");
      break;
    default:
      return bad("kind");
  }
  // Reached by every kind that parsed; for kAsStored it means that nothing may follow the id.
  if (in.left() != 0) return bad("trailing bytes");
  return reply;
}

int descriptor_count(const Request& request) {
  if (request.kind == JobKind::kHeaders) return static_cast<int>(request.hints.size());
  return request.kind == JobKind::kGo ? 0 : 1;
}

// receive_answer gives the worker up when this differs from the number of descriptors that
// arrived, so its later use of the first one is sure to find it.
int descriptor_count(const Reply& reply) {
  return reply.kind == ReplyKind::kEncoded && reply.in_memfd ? 1 : 0;
}

unsigned decode_cpu_seconds(std::uint64_t pixel_bytes, unsigned per_limit) {
  // The worker states pixel_bytes itself, so the cap keeps an inflated figure from stretching the
  // deadline that run_on derives from the result.
  const std::uint64_t pixels = std::min(pixel_bytes, image::kDecodeLimitBytes);
  // Adding the limit less one rounds up. With per_limit 40, half the limit gives 20 seconds, a
  // single byte gives 1 and zero bytes give 0.
  return static_cast<unsigned>((pixels * per_limit + image::kDecodeLimitBytes - 1) /
                               image::kDecodeLimitBytes);
}

std::size_t encoded_size(const HeaderEntry& entry) {
  // Must match what encode_reply writes. A header takes 1 tag + 1 format + 4 width + 4 height + 1
  // layout + 1 orientation = 12 bytes; a text takes 1 tag + 2 length + its bytes, so 32 bytes of
  // text make 35.
  return entry.header ? 12 : 3 + entry.text.size();
}

bool operator==(const HeaderEntry& a, const HeaderEntry& b) {
  // Settles that both or neither have a header, which makes reading b.header below valid. Between
  // two headers the texts are not compared.
  if (a.header.has_value() != b.header.has_value()) return false;
  return a.header ? same_header(*a.header, *b.header) : a.text == b.text;
}

// Compares the five fields that travel in a header entry. An unset orientation differs from every
// set one.
bool same_header(const image::ImageHeader& a, const image::ImageHeader& b) {
  return a.format == b.format && a.width == b.width && a.height == b.height &&
         a.layout == b.layout && a.orientation == b.orientation;
}

}  // namespace hmr::media::decoding
