// Locale-independent reading of the numbers FFmpeg prints. Pure functions.
#pragma once

#include <optional>
#include <string_view>

namespace hmr::transcode {

// The whole of `text` as a 64-bit float: an optional sign, decimal digits
// with at most one point and at least one digit, an optional exponent; or
// inf, infinity, nan in any letter case after an optional sign. Nothing else,
// not even a blank. The nearest representable value.
std::optional<double> parse_decimal_double(std::string_view text);

}  // namespace hmr::transcode
