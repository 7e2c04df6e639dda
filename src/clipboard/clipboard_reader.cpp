#include "clipboard/clipboard_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/paths.h"
#include "clipboard/file_list.h"
#include "clipboard/system_error.h"
#include "clipboard/text_path.h"

namespace hmr::clipboard {
namespace {

using Paths = std::vector<std::string>;

constexpr std::string_view kUriListTarget = "text/uri-list";
constexpr std::string_view kGnomeFilesTarget = "x-special/gnome-copied-files";
constexpr std::string_view kPngTarget = "image/png";

bool offers(const ClipboardTargets& targets, std::string_view name) {
  return std::find(targets.names.begin(), targets.names.end(), name) != targets.names.end();
}

// Step 1. The first of the two list targets that answers with data decides:
// both carry the same list, so an unreadable one is not retried in the other
// form.
std::optional<Paths> read_file_list(ClipboardSource& source, const ClipboardTargets& targets) {
  struct ListForm {
    std::string_view target;
    std::optional<Paths> (*parse)(std::string_view);
  };
  constexpr ListForm kForms[] = {
      {kUriListTarget, &parse_uri_list},
      {kGnomeFilesTarget, &parse_gnome_copied_files},
  };
  for (const ListForm& form : kForms) {
    if (!offers(targets, form.target)) continue;
    ClipboardReply reply = source.contents(std::string(form.target));
    if (reply.os_error != 0 || !reply.data) continue;
    std::optional<Paths> paths = form.parse(*reply.data);
    if (!paths || paths->empty()) return std::nullopt;
    for (std::string& path : *paths) path = base::lossy_utf8(path);
    return paths;
  }
  return std::nullopt;
}

// Step 2: the PNG bytes exactly as offered; none, or none readable, passes on.
std::optional<std::string> read_png_data(ClipboardSource& source, const ClipboardTargets& targets) {
  if (!offers(targets, kPngTarget)) return std::nullopt;
  ClipboardReply reply = source.contents(std::string(kPngTarget));
  if (reply.os_error != 0 || !reply.data || reply.data->empty()) return std::nullopt;
  return std::move(reply.data);
}

Result<Paths> save_as_answer(const ClipboardImportServices& services, std::string_view name,
                             std::string_view png) {
  Result<std::string> path = services.save(name, png);
  if (!path) return std::move(path).take_error();
  return Paths{std::move(path).value()};
}

// Step 3, once a convertible picture is offered: from here on every failure
// fails the command.
Result<Paths> read_picture_as_png(ClipboardSource& source, std::string_view target,
                                  std::string_view name, const ClipboardImportServices& services) {
  ClipboardReply reply = source.contents(std::string(target));
  if (reply.os_error != 0) return Error{system_error_text(reply.os_error)};
  // The owner offered the target and then delivered nothing.
  if (!reply.data) return Error{system_error_text(EIO)};
  Result<std::string> png = services.to_png(*reply.data, target);
  if (!png) return std::move(png).take_error();
  return save_as_answer(services, name, *png);
}

// Step 4: text that names something existing.
Paths read_text_path(ClipboardSource& source, const ClipboardImportServices& services) {
  ClipboardReply reply = source.text();
  if (reply.os_error != 0 || !reply.data) return {};
  std::string_view text = *reply.data;
  std::string candidate =
      path_candidate_from_text(base::lossy_utf8(text.substr(0, text.find('\0'))));
  if (candidate.empty() || !services.path_exists(candidate)) return {};
  return Paths{std::move(candidate)};
}

}  // namespace

const std::vector<std::string_view>& convertible_picture_targets() {
  static const std::vector<std::string_view> kTargets = {
      "image/bmp", "image/x-bmp", "image/x-MS-bmp", "image/jpeg", "image/gif", "image/tiff",
  };
  return kTargets;
}

Result<Paths> read_clipboard(ClipboardSource& source, std::string_view name,
                             const ClipboardImportServices& services) {
  ClipboardTargets targets = source.targets();
  // An owner that does not even name its targets in time would not answer a
  // text request either; waiting for that too would only double the delay.
  if (targets.os_error != 0) return Paths{};

  if (std::optional<Paths> files = read_file_list(source, targets)) return std::move(*files);

  if (std::optional<std::string> png = read_png_data(source, targets)) {
    return save_as_answer(services, name, *png);
  }

  for (std::string_view target : convertible_picture_targets()) {
    if (offers(targets, target)) return read_picture_as_png(source, target, name, services);
  }

  return read_text_path(source, services);
}

}  // namespace hmr::clipboard
