/*
 * Gathers the facts of one file and writes them as JSON. collect_file_info calls stat first, then
 * branches: audio and video take their format from the file extension, other files have their
 * image header read. Failures end up in the record's error field or leave the codec empty, so one
 * bad file does not stop the list.
 */
#include "files/file_info.h"

#include <sys/stat.h>

#include "base/os_error.h"
#include "media/image/image_codec.h"
#include "media/media_types.h"
#include "media/probe/codec_probe.h"

namespace hmr::files {
namespace {

// Changes only a to z; bytes of multi-byte UTF-8 characters pass through untouched, whatever the
// locale.
std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A format that is recognised but not decodable is reported as "", just like an unknown one.
std::string_view reported_format_name(std::optional<image::ImageFormat> format) {
  if (!format || !image::is_decodable(*format)) return "";
  return image::format_name(*format);
}

// Header only: no pixel memory, the cost does not grow with the picture.
void read_image_facts(FileInfo& info) {
  try {
    Result<image::ImageReader> reader = image::open_image_reader(info.path);
    if (!reader) {
      info.error = reader.error();
      return;
    }
    std::string_view name = reported_format_name(reader->format());
    Result<image::ImageHeader> header = reader->read_header();
    if (!header) {
      info.error = header.error();
      return;
    }
    // Filled in only after the header has been read, so the early returns above leave size and
    // format at their defaults beside the error.
    info.width = header->oriented_width();
    info.height = header->oriented_height();
    info.format = std::string(name);
  } catch (...) {
    // The exception may come after some fields were set, so they are cleared to keep half a result
    // from standing beside the error.
    info.width = 0;
    info.height = 0;
    info.format.clear();
    info.error = std::string(kImageUnreadableText);
  }
}

}  // namespace

std::uint64_t modified_millis(std::int64_t seconds, std::int64_t nanoseconds) {
  // Tested before the cast, since a negative time would become a huge unsigned number. For 1 s and
  // 999999999 ns the result is 1000 + 999 = 1999.
  if (seconds < 0) return 0;
  return static_cast<std::uint64_t>(seconds) * 1000 +
         static_cast<std::uint64_t>(nanoseconds) / 1000000;
}

FileInfo collect_file_info(const std::string& path) {
  FileInfo info;
  info.path = path;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    info.error = last_os_error().text;
    return info;
  }
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modified = modified_millis(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (is_av_media(path)) {
    info.format = upper_ascii(lower_extension(path));
    // MP3 files are not probed, so their codec stays null.
    if (info.format != "MP3") {
      try {
        info.codec = probe::probe_file_codec(path);
      } catch (...) {
        // A probe that throws costs only the codec; size, time and format stay valid and no error
        // is set.
        info.codec.reset();
      }
    }
    return info;
  }
  read_image_facts(info);
  return info;
}

std::vector<FileInfo> collect_file_infos(const std::vector<std::string>& paths) {
  std::vector<FileInfo> infos;
  infos.reserve(paths.size());
  for (const std::string& path : paths) infos.push_back(collect_file_info(path));
  return infos;
}

ordered_json file_info_json(const FileInfo& info) {
  ordered_json record = ordered_json::object();
  record["path"] = info.path;
  record["size"] = info.size;
  record["modified"] = info.modified;
  record["width"] = info.width;
  record["height"] = info.height;
  record["format"] = info.format;
  // Absent values are written as null, so the record has the same keys in every case.
  record["codec"] = info.codec ? ordered_json(*info.codec) : ordered_json(nullptr);
  record["error"] = info.error ? ordered_json(*info.error) : ordered_json(nullptr);
  return record;
}

std::string file_infos_text(const std::vector<FileInfo>& infos) {
  ordered_json array = ordered_json::array();
  for (const FileInfo& info : infos) array.push_back(file_info_json(info));
  // With the replace handler, invalid UTF-8 in a path becomes U+FFFD; the default handler would
  // throw and lose the whole array.
  return array.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace hmr::files
