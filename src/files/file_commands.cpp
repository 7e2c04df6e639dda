/*
 * Connects page calls to the file layer: each command reads its argument, returns an argument
 * error unchanged, and otherwise answers with a JSON array. Trouble with a single file is no
 * command error; it shows in that file's record or leaves the file out.
 */
#include "files/file_commands.h"

#include "files/file_info.h"
#include "files/folder_listing.h"

namespace hmr::files {
namespace {

ordered_json string_array(const std::vector<std::string>& items) {
  // Starting from an explicit array makes an empty list answer [] and not null.
  ordered_json array = ordered_json::array();
  for (const std::string& item : items) array.push_back(item);
  return array;
}

}  // namespace

Result<ordered_json> files_info_command(const commands::CommandCall& call) {
  Result<std::vector<std::string>> paths = commands::take_path_list_arg(call, "paths");
  if (!paths) return std::move(paths).take_error();
  ordered_json array = ordered_json::array();
  // Records follow the order of the requested paths, duplicates included.
  for (const FileInfo& info : collect_file_infos(*paths)) array.push_back(file_info_json(info));
  return array;
}

Result<ordered_json> folder_images_command(const commands::CommandCall& call) {
  Result<std::string> path = commands::take_path_arg(call, "path");
  if (!path) return std::move(path).take_error();
  return string_array(list_sibling_media(*path));
}

Result<ordered_json> expand_paths_command(const commands::CommandCall& call) {
  Result<std::vector<std::string>> paths = commands::take_path_list_arg(call, "paths");
  if (!paths) return std::move(paths).take_error();
  return string_array(expand_media_paths(*paths));
}

}  // namespace hmr::files
