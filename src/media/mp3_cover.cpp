/*
 * Extracts the embedded cover picture from an audio file's ID3v2 tag. The path version opens the
 * file and lends its descriptor to the descriptor version, which looks at the first four bytes to
 * choose the TagLib parser, whatever the file's name says. Every parser's tag then goes through
 * one function that picks the picture and copies its bytes out. A failed open, a missing tag and a
 * missing picture come back as error results.
 */
#include "media/mp3_cover.h"

#include <fcntl.h>
#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "base/os_error.h"
#include "media/media_file.h"

namespace hmr::media {

namespace {

constexpr const char* kNoTagText = "No ID3v2 tag found";

// The tag belongs to the caller's TagLib file object, so the picture is copied into a string
// before that object goes away.
Result<std::string> cover_of(const TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return Error{kNoTagText};
  const TagLib::ID3v2::FrameList& frames = tag->frameList("APIC");
  const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
  for (const TagLib::ID3v2::Frame* frame : frames) {
    // A frame listed under this id need not have the picture class; such frames are passed over.
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (picture == nullptr) continue;
    if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
      chosen = picture;
      break;
    }
    // Remembers the first picture of another type as a fallback while the search for a front cover
    // goes on. With a back cover followed by a front cover, the front cover wins.
    if (chosen == nullptr) chosen = picture;
  }
  if (chosen == nullptr) return Error{kNoCoverText};
  const TagLib::ByteVector data = chosen->picture();
  return std::string(data.data(), data.size());
}

}  // namespace

Result<std::string> read_mp3_cover(std::string_view path) {
  // Opened by us, so that FIFOs, devices and NUL bytes are refused before
  // TagLib sees the file.
  Result<OpenFile> opened = open_regular_file(path);
  if (!opened) return std::move(opened).take_error();
  return read_mp3_cover_of(opened->fd.get());
}

// The caller keeps ownership of `fd`, but a duplicate shares its file offset, so the caller's read
// position may have moved on return.
Result<std::string> read_mp3_cover_of(int fd) {
  // TagLib reads through a duplicate it closes itself.
  const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return base::last_os_error();
  TagLib::FileStream stream(duplicate, /*openReadOnly=*/true);
  // A stream that failed to open has not taken over the duplicate, so it is closed here.
  if (!stream.isOpen()) {
    ::close(duplicate);
    return Error{base::os_error_text(EBADF)};
  }

  stream.seek(0);  // the offset may be shared with the descriptor's other users
  const TagLib::ByteVector magic = stream.readBlock(4);
  // Back to the start, because the parser chosen below reads the same stream.
  stream.seek(0);
  if (magic == "RIFF") {
    TagLib::RIFF::WAV::File file(&stream, /*readProperties=*/false);
    // For WAV files TagLib returns a tag object even when the file has none, so hasID3v2Tag
    // decides.
    return cover_of(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
  }
  if (magic == "FORM") {
    TagLib::RIFF::AIFF::File file(&stream, /*readProperties=*/false);
    return cover_of(file.hasID3v2Tag() ? file.tag() : nullptr);
  }
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(),
                          /*readProperties=*/false);
  return cover_of(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
}

}  // namespace hmr::media
