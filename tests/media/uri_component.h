// The page's encodeURIComponent: UTF-8 bytes, everything but ASCII letters,
// digits and - _ . ! ~ * ' ( ) written as %XX with upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace hmr::media::testing {

inline std::string encode_uri_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr std::string_view kKept = "-_.!~*'()";
  std::string out;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kKept.find(byte) != std::string_view::npos) {
      out += byte;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace hmr::media::testing
