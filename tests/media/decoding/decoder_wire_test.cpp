/*
 * Pins the byte layout of the frames that pass between the pool and its workers. Good messages are
 * encoded, decoded and compared. Bad ones are either a valid frame with one byte changed or a body
 * written out by hand, and the decoder has to refuse each of them. Both directions are held to a
 * largest frame size, and descriptor_count must agree with what a message says it carries.
 */
#include "media/decoding/decoder_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hmr::media::decoding {
namespace {

using Bytes = std::vector<std::uint8_t>;
using image::ImageFormat;
using image::ImageHeader;
using image::Orientation;
using image::PixelLayout;

// A frame from its body: the length in front.
Bytes frame(const Bytes& body) {
  // The length is four bytes, lowest first, and counts the body without itself: a body of 11 bytes
  // starts with 11, 0, 0, 0.
  Bytes out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Works on a copy, so one good frame serves for many cases. Offsets include the length in front,
// so body byte n is at n + 4; at() throws if a changed layout makes the frame too short.
Bytes with(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

Request request_of(std::uint32_t id, JobKind kind, std::uint32_t box = 0,
                   std::optional<ImageFormat> format = std::nullopt,
                   std::optional<JobKind> then = std::nullopt) {
  Request request;
  request.id = id;
  request.kind = kind;
  request.box = box;
  request.format = format;
  request.then = then;
  return request;
}

Reply reply_of(std::uint32_t id, ReplyKind kind) {
  Reply reply;
  reply.id = id;
  reply.kind = kind;
  return reply;
}

// A field added to Reply has to be added here as well, or nothing checks that it survives the
// trip.
void expect_same(const Reply& a, const Reply& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.need_bytes, b.need_bytes);
  EXPECT_EQ(a.pixel_bytes, b.pixel_bytes);
  EXPECT_EQ(a.entries, b.entries);
  EXPECT_EQ(a.form, b.form);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.in_memfd, b.in_memfd);
  EXPECT_EQ(a.bytes, b.bytes);
}

TEST(DecoderWire, EveryRequestComesBackAsItWent) {
  Request headers = request_of(7, JobKind::kHeaders);
  headers.hints = {std::nullopt, ImageFormat::kPng, ImageFormat::kFarbfeld};
  Request full_batch = request_of(8, JobKind::kHeaders);
  // The largest batch allowed, which shows that the limit on the frame size leaves room for it.
  full_batch.hints.assign(kMaxHeaderFiles, ImageFormat::kJpeg);
  // The id 0xFFFFFFFF uses all four of its bytes, and the screen images cover a following job both
  // present and absent.
  const std::vector<Request> requests = {
      headers,
      full_batch,
      request_of(9, JobKind::kThumbnail, 256, ImageFormat::kJpeg),
      request_of(10, JobKind::kReduced, 1920),
      request_of(11, JobKind::kScreenImage, 2560, ImageFormat::kTiff, JobKind::kTiffAsPng),
      request_of(12, JobKind::kScreenImage, 64, std::nullopt, JobKind::kWholePicture),
      request_of(13, JobKind::kScreenImage, 64),
      request_of(14, JobKind::kCover),
      request_of(0xFFFFFFFF, JobKind::kPictureToPng, 0, ImageFormat::kBmp),
      request_of(15, JobKind::kGo),
  };
  for (const Request& request : requests) {
    const Bytes bytes = encode_request(request);
    EXPECT_LE(bytes.size(), kMaxRequestFrameBytes);
    Result<Request> decoded = decode_request(bytes);
    ASSERT_TRUE(decoded) << static_cast<int>(request.kind) << ": " << decoded.error();
    EXPECT_EQ(*decoded, request);
    // A header batch brings one descriptor for each hint, even for an empty hint, so hints also
    // give the number of files. Go brings none.
    EXPECT_EQ(descriptor_count(*decoded),
              request.kind == JobKind::kHeaders ? static_cast<int>(request.hints.size())
              : request.kind == JobKind::kGo    ? 0
                                                : 1);
  }
}

TEST(DecoderWire, EveryReplyComesBackAsItWent) {
  Reply budget = reply_of(1, ReplyKind::kNeedBudget);
  // 2^32, one more than 32 bits hold, so a field cut to four bytes would come back as 0.
  budget.need_bytes = 4ull << 30;
  budget.pixel_bytes = 123;
  Reply headers = reply_of(2, ReplyKind::kHeaders);
  headers.entries = {
      {ImageHeader{ImageFormat::kJpeg, 4000, 3000, PixelLayout::kRgb8, Orientation::kRotate90}, ""},
      {std::nullopt, std::string(kMaxTextBytes, 'x')},
      {ImageHeader{ImageFormat::kTiff, 0xFFFFFFFF, 1, PixelLayout::kRgba32F, std::nullopt}, ""},
  };
  Reply inline_jpeg = reply_of(3, ReplyKind::kEncoded);
  inline_jpeg.form = EncodedForm::kJpeg;
  // Filled with 0xFF to the inline limit: results are bytes, not text, and must pass unchanged.
  inline_jpeg.bytes = std::string(kMaxInlineBytes, '\xFF');
  inline_jpeg.size = inline_jpeg.bytes.size();
  // An encoded result of size zero is valid, unlike a failure without text.
  Reply empty_cover = reply_of(4, ReplyKind::kEncoded);
  empty_cover.form = EncodedForm::kRaw;
  Reply in_memfd = reply_of(5, ReplyKind::kEncoded);
  in_memfd.form = EncodedForm::kPng;
  in_memfd.in_memfd = true;
  // Only the size is in the frame. The bytes travel in the memfd, so no memory of that size is
  // needed here.
  in_memfd.size = kMaxResultBytes;
  Reply failed = reply_of(6, ReplyKind::kFailed);
  failed.bytes = "PNG image could not be decoded: Not enough image data";
  for (const Reply& reply : {budget, headers, inline_jpeg, empty_cover, in_memfd, failed,
                             reply_of(7, ReplyKind::kAsStored)}) {
    const Bytes bytes = encode_reply(reply);
    EXPECT_LE(bytes.size(), kMaxReplyFrameBytes);
    Result<Reply> decoded = decode_reply(bytes);
    ASSERT_TRUE(decoded) << static_cast<int>(reply.kind) << ": " << decoded.error();
    expect_same(*decoded, reply);
    EXPECT_EQ(descriptor_count(*decoded), reply.in_memfd ? 1 : 0);
  }
}

TEST(DecoderWire, MalformedRequestsAreRefused) {
  // The body is 1 + 4 + 4 + 1 + 1 = 11 bytes, so lengths of 12 and 10 are each off by one. In the
  // whole frame the kind is at 4, the format at 13 and then at 14.
  const Bytes thumbnail = encode_request(request_of(1, JobKind::kThumbnail, 64));
  // Body: kind, id (4), box (4), format, then.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"nothing", {}},
      {"no body", frame({})},
      {"length too long", with(thumbnail, 0, 12)},
      {"length too short", with(thumbnail, 0, 10)},
      {"truncated", frame({2, 1, 0, 0, 0, 64, 0})},
      {"trailing byte", frame({2, 1, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0})},
      {"unknown kind", with(thumbnail, 4, 0)},
      {"kind past the last", with(thumbnail, 4, 11)},
      {"format past the last", with(thumbnail, 13, 15)},
      {"then on a thumbnail", with(thumbnail, 14, static_cast<std::uint8_t>(JobKind::kTiffAsPng))},
      {"then a thumbnail", frame({5, 1, 0, 0, 0, 64, 0, 0, 0, 0, 2})},
      {"go with a body", frame({10, 1, 0, 0, 0, 0})},
      {"no files", frame({1, 1, 0, 0, 0, 0})},
      {"too many files", frame([] {
         // One file too many with exactly that many hints, so the count is the only thing wrong.
         Bytes body = {1, 1, 0, 0, 0, static_cast<std::uint8_t>(kMaxHeaderFiles + 1)};
         body.resize(body.size() + kMaxHeaderFiles + 1, 0);
         return body;
       }())},
      {"fewer hints than files", frame({1, 1, 0, 0, 0, 3, 0, 0})},
      {"a hint past the last format", frame({1, 1, 0, 0, 0, 1, 15})},
      {"longer than any request", Bytes(kMaxRequestFrameBytes + 1, 0)},
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(decode_request(bytes)) << what;
  }
}

TEST(DecoderWire, MalformedRepliesAreRefused) {
  // Body: kind, id (4), then the kind's fields.
  // One entry: a 16 x 16 JPEG, RGB, no orientation.
  const Bytes good_header = frame({2, 1, 0, 0, 0, 1, 1, 1, 16, 0, 0, 0, 16, 0, 0, 0, 2, 0});
  // The frames to be altered must decode first; otherwise their variants could be refused for some
  // other reason and prove nothing.
  ASSERT_TRUE(decode_reply(good_header));
  // The form is at 9, the carrier at 10 and the eight-byte size at 11, followed by the bytes
  // themselves.
  const Bytes inline_three = frame({3, 1, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'});
  ASSERT_TRUE(decode_reply(inline_three));
  // A result carried in a memfd: only its size is written, and no bytes follow.
  auto memfd_of = [](std::uint64_t size) {
    Bytes body = {3, 1, 0, 0, 0, 2, 1};
    for (int i = 0; i < 8; ++i) body.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    return frame(body);
  };
  // The smallest size a memfd may carry. One byte less fits inline and is refused below, so a size
  // has just one valid carrier.
  ASSERT_TRUE(decode_reply(memfd_of(kMaxInlineBytes + 1)));
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"nothing", {}},
      {"length past the frame", with(good_header, 0, 200)},
      {"unknown kind", with(good_header, 4, 0)},
      {"kind past the last", with(good_header, 4, 6)},
      {"no entries", frame({2, 1, 0, 0, 0, 0})},
      {"too many entries", frame({2, 1, 0, 0, 0, static_cast<std::uint8_t>(kMaxHeaderFiles + 1)})},
      {"more entries than given", with(good_header, 9, 2)},
      {"entry of no kind", with(good_header, 10, 3)},
      {"header of an undecodable format", with(good_header, 11, 5)},
      {"header of a format past the last", with(good_header, 11, 200)},
      {"layout past the last", with(good_header, 20, 10)},
      {"orientation past 8", with(good_header, 21, 9)},
      {"empty failure in an entry", frame({2, 1, 0, 0, 0, 1, 2, 0, 0})},
      {"failure longer than given", frame({2, 1, 0, 0, 0, 1, 2, 5, 0, 'a'})},
      {"empty failure", frame({5, 1, 0, 0, 0, 0, 0})},
      {"failure longer than allowed", frame([] {
         // The text length takes two bytes, lowest first. The text really is that long, so only
         // the limit can refuse it.
         Bytes body = {5, 1, 0, 0, 0, static_cast<std::uint8_t>((kMaxTextBytes + 1) & 0xFF),
                       static_cast<std::uint8_t>((kMaxTextBytes + 1) >> 8)};
         body.resize(body.size() + kMaxTextBytes + 1, 'x');
         return body;
       }())},
      {"inline bytes shorter than their size", with(inline_three, 11, 4)},
      {"inline bytes longer than their size", with(inline_three, 11, 2)},
      {"no form", with(inline_three, 9, 0)},
      {"form past the last", with(inline_three, 9, 4)},
      {"carrier past the last", with(inline_three, 10, 2)},
      {"a memfd for what fits inline", memfd_of(kMaxInlineBytes)},
      {"a memfd past the largest result", memfd_of(kMaxResultBytes + 1)},
      {"a budget without its sizes", frame({1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {"as stored with a body", frame({4, 1, 0, 0, 0, 0})},
      {"longer than any reply", Bytes(kMaxReplyFrameBytes + 1, 0)},
  };
  for (const auto& [what, bytes] : cases) {
    // Does not stop at the first failure, so one run names every case that was wrongly accepted.
    EXPECT_FALSE(decode_reply(bytes)) << what;
  }
}

TEST(DecoderWire, DecodingCpuTimeGrowsWithThePicture) {
  struct Case {
    std::uint64_t pixel_bytes;
    unsigned seconds;
  };
  // The second argument is the time for a picture at the decode limit, and smaller ones get their
  // share: a quarter of the limit gets 40 / 4 = 10 seconds. The largest 64-bit value would
  // overflow if multiplied by 40 before being held to the limit.
  const std::vector<Case> cases = {
      {0, 0},
      {1, 1},  // rounded up
      {image::kDecodeLimitBytes / 4, 10},
      {image::kDecodeLimitBytes, 40},
      {~0ull, 40},  // what a worker claims is held to the limit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_cpu_seconds(c.pixel_bytes, 40), c.seconds) << c.pixel_bytes;
  }
}

}  // namespace
}  // namespace hmr::media::decoding
