/*
 * Calls clipboard_paste_command with a missing and a mistyped name and compares the exact error
 * texts.
 */
#include "clipboard/clipboard_paste_command.h"

#include <gtest/gtest.h>

namespace hmr::clipboard {
namespace {

commands::CommandCall call_with(json args) {
  commands::CommandCall call;
  call.name = "clipboard_paste";
  call.args = std::move(args);
  return call;
}

TEST(ClipboardPasteCommand, BadNameIsRejectedWithTheHostsTextBeforeAnyClipboardWork) {
  // An empty object, so the key itself is absent; the second call has the key with a wrong type,
  // which gives a different message.
  Result<ordered_json> missing = clipboard_paste_command(call_with(json::object()));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "command clipboard_paste missing required key name");

  Result<ordered_json> mistyped = clipboard_paste_command(call_with({{"name", 5}}));
  ASSERT_FALSE(mistyped);
  EXPECT_EQ(mistyped.error(),
            "invalid args `name` for command `clipboard_paste`: invalid type: integer `5`, "
            "expected a string");
}

}  // namespace
}  // namespace hmr::clipboard
