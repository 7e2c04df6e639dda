/*
 * Checks that an error code becomes "OSError(code): message", where a code without a system
 * message, such as 99999 or a negative one, gets "Operation failed" and keeps its number.
 */
#include "clipboard/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace hmr::clipboard {
namespace {

TEST(SystemErrorText, HasTheFormThePageShows) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {ETIMEDOUT, "OSError(110): Connection timed out"},
      {EIO, "OSError(5): Input/output error"},
      {0, "OSError(0): Success"},
      {99999, "OSError(99999): Operation failed"},
      {-2147024891, "OSError(-2147024891): Operation failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(system_error_text(c.code), c.text);
}

}  // namespace
}  // namespace hmr::clipboard
