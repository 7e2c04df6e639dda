// The page's files, compiled into the executable as Brotli streams, and the
// rules by which the page origin app://localhost/ finds them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hmr::host {

struct PageAsset {
  std::string_view key;  // "/index.html", "/_app/immutable/…"
  const unsigned char* data;
  size_t size;
};

// The table the build made from the built page.
std::span<const PageAsset> embedded_page_assets();

// Exact-match lookup by key; the decompressed bytes, or none.
std::optional<std::string> load_asset(std::span<const PageAsset> assets, std::string_view key);

struct ResolvedAsset {
  std::string key;
  std::string bytes;
};

// Resolves the path of a page-origin URL: drops one leading "/" ("" becomes
// "index.html"), then tries the key, key + ".html", key + "/index.html" and
// "index.html", each with a leading "/". None only when index.html is missing.
std::optional<ResolvedAsset> resolve_page_request(std::span<const PageAsset> assets,
                                                  std::string_view url_path);

// The content type for a key, from its extension.
std::string content_type_for(std::string_view key);

}  // namespace hmr::host
