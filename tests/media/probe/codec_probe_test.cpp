/*
 * Checks finding the video codec of an MP4 or QuickTime file by walking its boxes. Small builders
 * assemble boxes from the inside out as byte vectors, and probe runs the walk over them in memory
 * from depth 0. The tests then bend one thing at a time: box order, size fields, nesting depth,
 * number of boxes. Others go through real descriptors to check sparse files, block reads and
 * pipes. The final table maps four-byte codes to display names.
 */
#include "media/probe/codec_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace hmr::media::probe {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Box numbers are big-endian, so the highest byte goes first.
void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put64(Bytes& out, std::uint64_t v) {
  put32(out, static_cast<std::uint32_t>(v >> 32));
  put32(out, static_cast<std::uint32_t>(v));
}
void put_type(Bytes& out, std::string_view type) { out.insert(out.end(), type.begin(), type.end()); }

Bytes box(std::string_view type, const Bytes& payload) {
  Bytes out;
  // A box's size counts its own 8 header bytes: a payload of 4 gives 12.
  put32(out, static_cast<std::uint32_t>(8 + payload.size()));
  put_type(out, type);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes hdlr(std::string_view handler) {
  Bytes payload(8, 0);  // version, flags, pre-defined
  put_type(payload, handler);
  // The handler code sits at payload offset 8; the zeros after it bring the payload to 24 bytes.
  payload.resize(payload.size() + 12, 0);
  return box("hdlr", payload);
}

Bytes stsd(std::string_view code) {
  Bytes payload(4, 0);
  put32(payload, 1);           // entry count
  // The entry's size counts itself, the code and the 8 zeros below: 4 + 4 + 8 = 16.
  put32(payload, 16);          // entry size
  put_type(payload, code);
  payload.resize(payload.size() + 8, 0);
  return box("stsd", payload);
}

Bytes track(std::string_view handler, std::string_view code) {
  // The handler box comes before minf because the walk needs the track's kind by the time it
  // reaches the sample entry.
  return box("trak", box("mdia", concat({hdlr(handler),
                                         box("minf", box("stbl", stsd(code)))})));
}

Bytes ftyp() { return box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0}); }

std::optional<std::string> probe(const Bytes& file) {
  MemorySource source(file);
  // Starts out as zeros and is filled in by the walk when it meets a handler box.
  FourCC handler{};
  return find_video_codec(source, 0, file.size(), 0, handler);
}

TEST(CodecProbe, TypicalFileNamesItsVideoCodec) {
  Bytes file = concat({ftyp(), box("moov", track("vide", "avc1")), box("mdat", Bytes(100, 7))});
  EXPECT_EQ(probe(file), "H.264");
}

TEST(CodecProbe, SkipsAnAudioTrackBeforeTheVideoTrack) {
  Bytes file = concat({ftyp(), box("moov", concat({track("soun", "mp4a"), track("vide", "hvc1")}))});
  EXPECT_EQ(probe(file), "HEVC");
}

TEST(CodecProbe, NoVideoTrackGivesNone) {
  Bytes file = concat({ftyp(), box("moov", track("soun", "mp4a"))});
  EXPECT_EQ(probe(file), std::nullopt);
  EXPECT_EQ(probe(Bytes{}), std::nullopt);
  // Read as a box header, the first four letters give a size of over a billion bytes in an 11-byte
  // file, so the walk ends there.
  EXPECT_EQ(probe(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}), std::nullopt);
}

TEST(CodecProbe, HandlerAfterMinfIsTooLate) {
  // The sample entry is reached while no handler is known yet, and the walk does not go back for
  // it.
  Bytes media = box("mdia", concat({box("minf", box("stbl", stsd("avc1"))), hdlr("vide")}));
  EXPECT_EQ(probe(concat({ftyp(), box("moov", box("trak", media))})), std::nullopt);
}

TEST(CodecProbe, LastBoxOfSizeZeroReachesTheEnd) {
  Bytes moov_payload = track("vide", "vp09");
  Bytes moov;
  // Size 0 means the box runs to the end of the range, so its content still has to be entered.
  put32(moov, 0);
  put_type(moov, "moov");
  moov.insert(moov.end(), moov_payload.begin(), moov_payload.end());
  EXPECT_EQ(probe(concat({ftyp(), moov})), "VP9");
}

TEST(CodecProbe, LargeSizeBoxIsSkippedBy64BitLength) {
  Bytes mdat;
  // Size 1 says that the real length follows the type as 64 bits. The header is then 16 bytes long
  // and counted in that length, hence 16 + 40 for 40 bytes of content.
  put32(mdat, 1);
  put_type(mdat, "mdat");
  put64(mdat, 16 + 40);
  mdat.resize(mdat.size() + 40, 0);
  EXPECT_EQ(probe(concat({ftyp(), mdat, box("moov", track("vide", "av01"))})), "AV1");
}

TEST(CodecProbe, BrokenHeaderEndsOnlyItsOwnLevel) {
  // Inside the first track a box of size 4 ends that level; the second
  // track at the outer level is still examined.
  Bytes broken;
  // A size below the 8 header bytes cannot be stepped over; taking it at its word would land
  // inside the same header.
  put32(broken, 4);
  put_type(broken, "free");
  Bytes first = box("trak", concat({broken, box("mdia", concat({hdlr("vide"), box("minf", box("stbl", stsd("avc1")))}))}));
  EXPECT_EQ(probe(concat({box("moov", concat({first, track("vide", "mp4v")}))})), "MPEG-4 Part 2");

  Bytes small_large;
  put32(small_large, 1);
  put_type(small_large, "free");
  // 12 is enough for a short header but not for the 16 bytes of this long form.
  put64(small_large, 12);
  Bytes first_large = box("trak", concat({small_large, box("mdia", concat({hdlr("vide"), box("minf", box("stbl", stsd("avc1")))}))}));
  EXPECT_EQ(probe(box("moov", concat({first_large, track("vide", "vp08")}))), "VP8");
}

TEST(CodecProbe, LargeSizeNearTheMaximumEndsTheWalk) {
  Bytes huge;
  put32(huge, 1);
  put_type(huge, "free");
  // The length points far beyond the file, so the moov box behind it must not be found.
  put64(huge, UINT64_MAX - 3);
  Bytes file = concat({huge, box("moov", track("vide", "avc1"))});
  EXPECT_EQ(probe(file), std::nullopt);

  // Within a range that starts far out, sums must not wrap around.
  MemorySource source(file);
  FourCC handler{};
  // Only 4 bytes remain in this range. Adding a header's 8 to the start would wrap around to 3 and
  // look like a position inside the file.
  EXPECT_EQ(find_video_codec(source, UINT64_MAX - 4, UINT64_MAX, 0, handler), std::nullopt);
}

Bytes nested(int levels, const Bytes& inner) {
  // Each round wraps one more moov around the content, so the innermost box passed in ends up at a
  // depth equal to levels.
  Bytes out = inner;
  for (int i = 0; i < levels; ++i) out = box("moov", out);
  return out;
}

TEST(CodecProbe, ContainersAreEnteredDownToDepthSeven) {
  // The handler and the sample table stand directly in moov, which saves levels and shows that the
  // walk does not insist on the usual parents.
  Bytes media = concat({hdlr("vide"), stsd("avc1")});
  // moov at depth 7 (seven containers around it) is entered: stsd at depth 8.
  EXPECT_EQ(probe(nested(7, box("moov", media))), "H.264");
  // moov at depth 8 is not entered.
  EXPECT_EQ(probe(nested(8, box("moov", media))), std::nullopt);
}

TEST(CodecProbe, ReadsARealFileWithASparseHugeMediaBox) {
  char path[] = "/tmp/probe-XXXXXX";
  // A writable array, since mkstemp replaces the X characters in place with the name it chose.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  Bytes head = ftyp();
  put32(head, 1);
  put_type(head, "mdat");
  const std::uint64_t mdat_length = (std::uint64_t{5} << 30);  // 5 GiB, never written
  // The 5 GiB include the 16-byte header and do not fit in 32 bits, so this also checks that
  // offsets are not cut short.
  put64(head, mdat_length);
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  Bytes moov = box("moov", track("vide", "avc3"));
  // The media box starts right after ftyp, so moov lies at 16 bytes plus its full length. The gap
  // between is a hole that takes up no disk space.
  const off_t moov_at = static_cast<off_t>(ftyp().size() + mdat_length);
  ASSERT_EQ(pwrite(fd, moov.data(), moov.size(), moov_at), static_cast<ssize_t>(moov.size()));
  close(fd);
  EXPECT_EQ(probe_file_codec(path), "H.264");
  unlink(path);
}

// Counts the reads a walk asks for.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(const Bytes& bytes) : inner_(bytes) {}
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // Counts before reading, so a read that fails is counted too.
    ++reads;
    return inner_.read_at(offset, out);
  }
  std::uint64_t reads = 0;

 private:
  MemorySource inner_;
};

// `count` empty boxes of 8 bytes, the smallest a box can be.
Bytes tiny_boxes(std::size_t count) {
  Bytes out;
  out.reserve(count * 8);
  // Size 8 is the header alone, so the next box follows at once.
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), {0, 0, 0, 8, 'f', 'r', 'e', 'e'});
  return out;
}

TEST(CodecProbe, AWalkLooksAtABoundedNumberOfBoxes) {
  const Bytes moov = box("moov", track("vide", "avc1"));  // 7 boxes down to the sample entry
  struct Case {
    std::size_t boxes_before;
    std::optional<std::string> codec;
  };
  // Seven boxes fewer than the limit leave just enough for moov, trak, mdia, hdlr, minf, stbl and
  // stsd. One more in front and the walk stops short of the sample table.
  for (const Case& c : {Case{kMaxBoxesWalked - 7, "H.264"}, Case{kMaxBoxesWalked - 6, std::nullopt},
                        Case{200000, std::nullopt}}) {
    const Bytes file = concat({tiny_boxes(c.boxes_before), moov});
    CountingSource source(file);
    FourCC handler{};
    EXPECT_EQ(find_video_codec(source, 0, file.size(), 0, handler), c.codec) << c.boxes_before;
    // One read per box header, plus the handler and the sample entry.
    EXPECT_LE(source.reads, kMaxBoxesWalked + 2) << c.boxes_before;
  }
}

TEST(CodecProbe, ADescriptorIsReadInBlocksNotOnePreadPerBox) {
  char path[] = "/tmp/probe-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const Bytes file = concat({tiny_boxes(kMaxBoxesWalked - 7), box("moov", track("vide", "vp09"))});
  ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  FdSource source(fd);
  FourCC handler{};
  EXPECT_EQ(find_video_codec(source, 0, file.size(), 0, handler), "VP9");
  // 80 KB of box headers: one pread per block, not 10,000.
  EXPECT_LE(source.reads(), file.size() / FdSource::kBlockSize + 2);
  // Reads past the end fail as exact reads do.
  std::uint8_t tail[8];
  // Starts 4 bytes before the end but asks for 8, so it must fail as a whole. The read after it
  // ends exactly at the end and must still work on the same source.
  EXPECT_FALSE(source.read_at(file.size() - 4, tail));
  EXPECT_TRUE(source.read_at(file.size() - 8, tail));
  close(fd);
  unlink(path);
}

TEST(CodecProbe, FifoIsRefusedWithoutBlocking) {
  // The process id keeps test programs running at the same time from using the same name.
  std::string path = "/tmp/probe-fifo-" + std::to_string(getpid()) + ".mp4";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // No writer ever opens this pipe, so an ordinary blocking open would hang the test here.
  EXPECT_EQ(probe_file_codec(path), std::nullopt);
  unlink(path.c_str());
  EXPECT_EQ(probe_file_codec("/nonexistent/x.mp4"), std::nullopt);
}

struct NameCase {
  std::string code;
  std::string name;
};

TEST(CodecDisplayName, Table) {
  // Known codes match by exact case: avc1 is named, AVC1 comes back as it is. Unknown codes lose
  // surrounding white space but keep zero bytes, and an invalid byte becomes the replacement
  // character. The literal after \xff is split because the c would otherwise be read as part of
  // the hex escape.
  const std::vector<NameCase> cases = {
      {"avc1", "H.264"}, {"avc3", "H.264"}, {"hev1", "HEVC"}, {"hvc1", "HEVC"},
      {"dvh1", "HEVC"}, {"dvhe", "HEVC"}, {"ap4h", "ProRes"}, {"apcs", "ProRes"},
      {"av01", "AV1"}, {"vp08", "VP8"}, {"vp09", "VP9"}, {"jpeg", "Motion JPEG"},
      {"mjpb", "Motion JPEG"}, {"mp4v", "MPEG-4 Part 2"}, {"dvc ", "DV"}, {"dvpp", "DV"},
      {"rle ", "QuickTime Animation"}, {"raw ", "Unkomprimiert"}, {"2vuy", "Unkomprimiert"},
      {"v410", "Unkomprimiert"},
      {"xyz1", "xyz1"}, {"abc ", "abc"}, {"AVC1", "AVC1"}, {"Hvc1", "Hvc1"},
      {"    ", ""}, {std::string("\0\0\0\0", 4), std::string("\0\0\0\0", 4)},
      {"ab\xff" "c", "ab\xef\xbf\xbd" "c"}, {"\t x\n", "x"},
  };
  for (const NameCase& c : cases) {
    FourCC code{};
    // Each code in the table must be exactly four bytes long, since the copy goes by the string's
    // length and not the array's.
    std::copy(c.code.begin(), c.code.end(), code.begin());
    EXPECT_EQ(codec_display_name(code), c.name) << "code " << c.code;
  }
}

}  // namespace
}  // namespace hmr::media::probe
