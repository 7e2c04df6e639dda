/*
 * Finds embedded page files by URL path, unpacks them in memory and names their content type.
 * resolve_page_request turns a path into candidate keys and gives them to load_asset one by one.
 * The key that matched is returned with the bytes, so that content_type_for can judge the file
 * found and not the path asked for.
 */
#include "host/page_assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace hmr::host {

// Scans the table in order, and the first equal key decides: if its stream is damaged the result
// is none, without a look at later entries.
std::optional<std::string> load_asset(std::span<const PageAsset> assets, std::string_view key) {
  for (const PageAsset& asset : assets) {
    if (asset.key != key) continue;
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;
    std::string out;
    std::array<uint8_t, 4096> buffer{};
    const uint8_t* next_in = asset.data;
    size_t avail_in = asset.size;
    for (;;) {
      uint8_t* next_out = buffer.data();
      size_t avail_out = buffer.size();
      // The decoder advances next_in and avail_in itself, so they keep their values between rounds
      // while the output buffer starts afresh. A 10000-byte file can thus arrive as 4096, 4096 and
      // 1808 bytes.
      BrotliDecoderResult result = BrotliDecoderDecompressStream(
          decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
      // Appended before the result is examined, because the call that reports success can also
      // deliver the last bytes.
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
      if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
      if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
      if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::nullopt;  // truncated
    }
  }
  return std::nullopt;
}

std::optional<ResolvedAsset> resolve_page_request(std::span<const PageAsset> assets,
                                                  std::string_view url_path) {
  std::string path(url_path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  // Order matters, as the first hit wins: "/about" tries "/about", "/about.html",
  // "/about/index.html" and then "/index.html". The last one lets unknown paths receive the start
  // page.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::string key = "/" + candidate;
    if (auto bytes = load_asset(assets, key)) return ResolvedAsset{key, std::move(*bytes)};
  }
  return std::nullopt;
}

std::string content_type_for(std::string_view key) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},   {".json", "application/json"},
      {".png", "image/png"},                 {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},              {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const Type& t : kTypes) {
    // The comparison is case-sensitive, so "/A.PNG" falls through to the binary default. A ".json"
    // key does not end in ".js", so the order of these two entries does not matter.
    if (key.size() >= t.extension.size() && key.ends_with(t.extension)) return std::string(t.type);
  }
  return "application/octet-stream";
}

}  // namespace hmr::host
