/*
 * Takes the name from the call, reads the clipboard through the call's host and answers with the
 * resulting paths, stopping at the first error.
 */
#include "clipboard/clipboard_paste_command.h"

#include "clipboard/clipboard_reader.h"
#include "clipboard/gtk_clipboard_source.h"

namespace hmr::clipboard {

Result<ordered_json> clipboard_paste_command(const commands::CommandCall& call) {
  Result<std::string> name = commands::take_arg<std::string>(call, "name");
  if (!name) return std::move(name).take_error();
  GtkClipboardSource source(call.host);
  Result<std::vector<std::string>> paths = read_clipboard(source, *name, default_import_services());
  if (!paths) return std::move(paths).take_error();
  // Starting from an array makes no paths answer [] rather than null.
  ordered_json answer = ordered_json::array();
  for (std::string& path : *paths) answer.push_back(std::move(path));
  return answer;
}

}  // namespace hmr::clipboard
