/*
 * Chooses the FFmpeg archive to download from the JSON of a release feed, with a configured
 * archive to fall back on. select_release_archive requests the feed and hands its body to
 * choose_release_archive, which does no I/O, filters the assets by file name and keeps the one
 * with the highest version. A feed that is absent, malformed or without a match leads to the
 * fallback instead of an error. The SHA-256 comes from the asset itself when it states a usable
 * one; a checksum list address is passed along for the other case.
 */
#include "transcode/release_selection.h"

#include <cctype>

#include "base/json_text.h"

namespace hmr::transcode {
namespace {

constexpr std::string_view kNamePrefix = "ffmpeg-n";
// The static build: one self-contained bin/ffmpeg. The shared build carries
// versioned libraries and links that a flat copy would break.
constexpr std::string_view kNameInfix = "-latest-linux64-lgpl-";
// Searched for separately from the infix because the two share a hyphen:
// "-latest-linux64-lgpl-shared-" contains both.
constexpr std::string_view kSharedMarker = "-shared-";
constexpr std::string_view kNameSuffix = ".tar.xz";
constexpr std::string_view kChecksumsAssetName = "checksums.sha256";

// One optional "+" and then digits only. The sum is kept in 64 bits and checked after each digit,
// so it cannot wrap: "4294967295" is read, "4294967296" gives none.
std::optional<uint32_t> parse_u32(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Cuts the query and fragment first, since either may hold a slash: "a/b.tar.xz?x=c/d" gives
// "b.tar.xz". An address ending in a slash gives an empty name.
std::string last_path_segment(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// "sha256:<64 hex digits>", as the feed states an asset's digest.
std::optional<std::string> sha256_of_digest(const json& asset) {
  auto digest = asset.find("digest");
  if (digest == asset.end() || !digest->is_string()) return std::nullopt;
  std::string_view text = digest->get_ref<const std::string&>();
  constexpr std::string_view kPrefix = "sha256:";
  // Another algorithm or a malformed digest counts as no digest at all, so the asset itself stays
  // eligible.
  if (!text.starts_with(kPrefix)) return std::nullopt;
  return sha256_hex(text.substr(kPrefix.size()));
}

const std::string* string_member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// The digest stays empty here, which leaves the configured checksum list as the source for it.
ReleaseArchive fallback(const InstallConfig& config) {
  return {config.fallback_archive_url, last_path_segment(config.fallback_archive_url),
          std::nullopt, config.fallback_checksums_url, std::nullopt};
}

}  // namespace

std::optional<std::string> sha256_hex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  std::string hex(text);
  for (char& c : hex) {
    // The cast matters: the character functions are undefined for negative values, which a plain
    // char may hold.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return hex;
}

std::vector<uint32_t> parse_release_version(std::string_view text) {
  std::vector<uint32_t> parts;
  while (true) {
    size_t dot = text.find('.');
    // An unreadable part is skipped without ending the scan: "7.x.2" gives 7, 2, and a text
    // without numbers gives an empty list.
    if (auto number = parse_u32(text.substr(0, dot))) parts.push_back(*number);
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool is_release_archive_name(std::string_view name) {
  return name.starts_with(kNamePrefix) && name.find(kNameInfix) != std::string_view::npos &&
         name.find(kSharedMarker) == std::string_view::npos && name.ends_with(kNameSuffix);
}

ReleaseArchive choose_release_archive(const std::optional<std::string>& feed_body,
                                      const InstallConfig& config) {
  if (!feed_body) return fallback(config);
  auto document = base::parse_json_strict(*feed_body);
  if (!document || !document->is_object()) return fallback(config);
  auto assets = document->find("assets");
  if (assets == document->end() || !assets->is_array()) return fallback(config);

  std::optional<std::string> checksums_url;
  const json* best = nullptr;
  std::vector<uint32_t> best_version;
  for (const json& asset : *assets) {
    if (!asset.is_object()) continue;
    const std::string* url = string_member(asset, "browser_download_url");
    const std::string* name = url ? string_member(asset, "name") : nullptr;
    if (name == nullptr) continue;
    // The first list wins, and it is noted wherever it stands among the assets, before or after
    // the chosen archive.
    if (*name == kChecksumsAssetName && !checksums_url) checksums_url = *url;
    if (!is_release_archive_name(*name)) continue;
    std::string_view rest = std::string_view(*name).substr(kNamePrefix.size());
    // The version is the text between the prefix and the next hyphen. Lists compare number by
    // number, so 10.0 beats 9.1, 7.1 beats 7, and an empty list loses to every other.
    std::vector<uint32_t> version = parse_release_version(rest.substr(0, rest.find('-')));
    // Only a strictly greater version replaces: on a tie the earlier stays.
    if (best == nullptr || version > best_version) {
      // Points into `document`, which must stay alive and unchanged until the result is built.
      best = &asset;
      best_version = std::move(version);
    }
  }
  if (best == nullptr) return fallback(config);
  // Both members were found to be strings before the asset could become `best`, so neither lookup
  // yields null here.
  return {*string_member(*best, "browser_download_url"), *string_member(*best, "name"),
          sha256_of_digest(*best), checksums_url, std::nullopt};
}

ReleaseArchive select_release_archive(const InstallConfig& config) {
  auto body = http_get_text(config.release_feed_url, config.http, kMaxFeedBytes);
  if (!body) {
    ReleaseArchive archive = choose_release_archive(std::nullopt, config);
    archive.feed_error = body.error();
    return archive;
  }
  return choose_release_archive(std::move(body).value(), config);
}

}  // namespace hmr::transcode
