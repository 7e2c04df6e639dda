# Writes the logo PNGs of the given sizes as C++ byte arrays, so that the executable carries its
# own window icon. Run at build time:
#   cmake -DICON_DIR=<hicolor folder> -DAPP_IDENTIFIER=<id> -DSIZES="16 32" -DOUTPUT=<file> -P ...
separate_arguments(sizes UNIX_COMMAND "${SIZES}")
set(body "// Generated from the application icons by cmake/embed_window_icons.cmake.\n")
string(APPEND body "#pragma once\n\n#include <span>\n\nnamespace hmr::host::window_icon_data {\n\n")
set(table "")
foreach(size IN LISTS sizes)
  file(READ "${ICON_DIR}/${size}x${size}/apps/${APP_IDENTIFIER}.png" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
         "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "inline constexpr unsigned char kPng${size}[] = {\n${bytes}\n};\n\n")
  string(APPEND table "    kPng${size},\n")
endforeach()
string(APPEND body "// Smallest first.\ninline constexpr std::span<const unsigned char> kPngs[] = {\n")
string(APPEND body "${table}};\n\n}  // namespace hmr::host::window_icon_data\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
