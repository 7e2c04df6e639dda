#include "files/file_info.h"

#include <sys/stat.h>

#include "base/os_error.h"
#include "media/decoding/decoding_jobs.h"
#include "media/image/image_codec.h"
#include "media/media_types.h"
#include "media/probe/codec_probe.h"

namespace hmr::files {
namespace {

// Header only: no pixel memory, the cost does not grow with the picture.
void take_image_facts(FileInfo& info, Result<media::image::ImageHeader> header) {
  if (!header) {
    info.error = header.error();
    return;
  }
  info.width = header->oriented_width();
  info.height = header->oriented_height();
  info.format = std::string(media::image::format_name(header->format));
}

// The record up to the image header: metadata, and everything of audio and
// video. True when the header is still to be read.
bool start_file_info(FileInfo& info, const std::string& path) {
  info.path = path;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    info.error = base::last_os_error().text;
    return false;
  }
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modified = modified_millis(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  const media::MediaType* type = media::find_media_type(path);
  if (type == nullptr || type->group == media::MediaGroup::kImage) return true;
  info.format = std::string(media::format_name(type->format));
  if (type->group == media::MediaGroup::kVideo) {
    try {
      info.codec = media::probe::probe_file_codec(path);
    } catch (...) {
      info.codec.reset();
    }
  }
  return false;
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
  return std::move(collect_file_infos({path}).front());
}

std::vector<FileInfo> collect_file_infos(const std::vector<std::string>& paths) {
  std::vector<FileInfo> infos(paths.size());
  std::vector<std::size_t> images;
  std::vector<std::string> image_paths;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (start_file_info(infos[i], paths[i])) {
      images.push_back(i);
      image_paths.push_back(paths[i]);
    }
  }
  if (images.empty()) return infos;
  // The headers are read by a decoding worker, many at once; a worker that
  // is lost on a file answers media::decoding::kImageUnreadableText for it.
  std::vector<Result<media::image::ImageHeader>> headers =
      media::decoding::read_headers(media::decoding::DECODER_POOL(), image_paths);
  for (std::size_t k = 0; k < images.size(); ++k) {
    take_image_facts(infos[images[k]], std::move(headers[k]));
  }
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
