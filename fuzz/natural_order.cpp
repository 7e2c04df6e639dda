// File names in natural order, held to the plain code-point comparison they
// replaced (tests/files/natural_order_reference.h): every pair compares alike,
// and the sort gives the same list as the stable code-point sort, also when a
// shared folder part is left out of the comparison as the listing leaves it.
//
// Input: the folder part, then the names, one a line ("\n"); a "/" is added
// to the folder part unless it ends in one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/natural_order.h"
#include "natural_order_reference.h"

namespace {

constexpr std::size_t kMaxNames = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace files = hmr::files;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  while (lines.size() <= kMaxNames) {
    const std::size_t end = input.find('\n');
    lines.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  std::string folder = lines.front();
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::vector<std::string> names(lines.begin() + 1, lines.end());

  std::vector<std::string> keys;
  std::vector<files::reference::CodePoints> points;
  for (const std::string& name : names) {
    keys.push_back(files::natural_key(name));
    points.push_back(files::reference::lowered_code_points(name));
  }
  for (std::size_t a = 0; a < names.size(); ++a) {
    for (std::size_t b = 0; b < names.size(); ++b) {
      if ((keys[a] < keys[b]) != files::reference::natural_less(points[a], points[b])) {
        __builtin_trap();
      }
    }
  }
  if (!names.empty() && files::natural_less(names.front(), names.back()) !=
                            files::reference::natural_less(names.front(), names.back())) {
    __builtin_trap();
  }

  std::vector<std::string> sorted = names;
  files::sort_naturally(sorted);
  if (sorted != files::reference::sorted_naturally(names)) __builtin_trap();

  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(folder + name);
  const std::vector<std::string> expected = files::reference::sorted_naturally(paths);
  files::sort_naturally(paths, folder.size());
  if (paths != expected) __builtin_trap();
  return 0;
}
