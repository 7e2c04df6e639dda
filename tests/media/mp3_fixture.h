// MP3 (and WAV) files with chosen ID3v2 pictures, written with TagLib.
#pragma once

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <string>
#include <utility>
#include <vector>

#include "media_fixtures.h"

namespace hmr::media::testing {

// The bytes are stored in the tag unchanged and need not form a picture that can be decoded.
struct Picture {
  TagLib::ID3v2::AttachedPictureFrame::Type type;
  std::string data;
};

// Ten silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz).
inline std::string mpeg_frames() {
  // A frame's length is 144 * 128000 / 44100 = 417.9, rounded down because the header sets no
  // padding. With another length the next header would not stand where a parser expects it.
  std::string frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = '\x64';
  std::string frames;
  for (int i = 0; i < 10; ++i) frames += frame;
  return frames;
}

// The title keeps the tag from being empty when there are no pictures, which gives a file with a
// tag but no cover.
inline std::string id3v2_tag(const std::vector<Picture>& pictures, bool with_title = true) {
  TagLib::ID3v2::Tag tag;
  if (with_title) tag.setTitle("Lied");
  for (const Picture& picture : pictures) {
    // The tag takes ownership in addFrame and deletes the frame with itself, so it must not be
    // deleted here.
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setType(picture.type);
    frame->setMimeType("image/jpeg");  // ignored by the reader: bytes decide
    frame->setPicture(
        TagLib::ByteVector(picture.data.data(), static_cast<unsigned>(picture.data.size())));
    tag.addFrame(frame);
  }
  const TagLib::ByteVector rendered = tag.render();
  // The rendered tag contains zero bytes, so the string is built from pointer and length.
  return std::string(rendered.data(), rendered.size());
}

inline void write_mp3(const std::string& path, const std::vector<Picture>& pictures) {
  // An ID3v2 tag stands ahead of the audio, so the order of the two parts matters.
  write_text(path, id3v2_tag(pictures) + mpeg_frames());
}

// A WAV file whose ID3v2 tag sits in an "id3 " chunk.
inline void write_wav_with_cover(const std::string& path, const std::string& cover) {
  std::string wav = "RIFF";
  // The explicit lengths keep the zero bytes: 8 of chunk header plus 16 of format here, 8 plus 4
  // of samples below.
  const std::string fmt =
      std::string("fmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x88\x58\x01\0\x02\0\x10\0", 24);
  const std::string data = std::string("data\x04\0\0\0\0\0\0\0", 12);
  // The RIFF size leaves out its own 8 header bytes but counts the WAVE mark: 4 + 24 + 12 = 40.
  const std::uint32_t size = static_cast<std::uint32_t>(4 + fmt.size() + data.size());
  // RIFF numbers are little-endian, so 40 is written as 28 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) wav += static_cast<char>((size >> (8 * i)) & 0xFF);
  wav += "WAVE" + fmt + data;
  // The plain WAV must be on disk first, since TagLib opens it and adds the tag to it.
  write_text(path, wav);
  TagLib::RIFF::WAV::File file(path.c_str());
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setPicture(TagLib::ByteVector(cover.data(), static_cast<unsigned>(cover.size())));
  // The file's tag now owns the frame; nothing reaches the disk until save.
  file.ID3v2Tag()->addFrame(frame);
  file.save();
}

}  // namespace hmr::media::testing
