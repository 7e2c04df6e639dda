// JSON reading and writing with the rules the settings file and the bridge
// share: strict UTF-8, no byte-order mark, nesting below 128 levels, object
// keys kept in sorted order, pretty output with two-space indentation.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr::base {

using json = nlohmann::json;            // objects keep their keys sorted
using ordered_json = nlohmann::ordered_json;  // records whose field order is fixed

inline constexpr int kMaxJsonDepth = 127;

// Parses one JSON value surrounded only by JSON white space. Fails on a BOM,
// invalid UTF-8, trailing text or nesting of 128 levels or more.
Result<json> parse_json_strict(std::string_view text);

// Two-space pretty form, raw UTF-8, no trailing line break.
std::string dump_pretty(const json& value);

// Compact form with U+2028/U+2029 escaped so that it is safe inside script.
std::string dump_compact(const json& value);
std::string dump_compact(const ordered_json& value);

}  // namespace hmr::base

// Every floor speaks JSON with the page, so both kinds are named at the root as well.
namespace hmr {
using base::json;
using base::ordered_json;
}  // namespace hmr
