#include "commands/command_call.h"

#include <gtest/gtest.h>

#include <future>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace hmr::commands {
namespace {

struct Answers {
  std::vector<std::pair<bool, ordered_json>> got;
  Responder responder() {
    return Responder([this](bool ok, ordered_json payload) { got.emplace_back(ok, std::move(payload)); });
  }
};

TEST(ResponderTest, AnswersExactlyOnce) {
  Answers answers;
  Responder responder = answers.responder();
  responder.resolve(ordered_json(1));
  responder.reject("late");
  responder.resolve(ordered_json(2));
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_TRUE(answers.got[0].first);
  EXPECT_EQ(answers.got[0].second, ordered_json(1));
  EXPECT_TRUE(responder.answered());
}

TEST(ResponderTest, DroppedResponderRejectsWithTheFailedTaskText) {
  Answers answers;
  { Responder dropped = answers.responder(); }
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_FALSE(answers.got[0].first);
  EXPECT_EQ(answers.got[0].second, kFailedTaskText);

  // A responder moved away from answers through its new owner only.
  Answers moved;
  Responder first = moved.responder();
  Responder second = std::move(first);
  second.resolve(ordered_json(true));
  ASSERT_EQ(moved.got.size(), 1u);
  EXPECT_TRUE(moved.got[0].first);
}

TEST(CommandCallTest, ThrownFailuresGiveTheSystemsTextOrTheFailedTaskText) {
  auto text_of = [](auto thrown) { return thrown_failure_text(std::make_exception_ptr(thrown)); };
  EXPECT_EQ(text_of(std::system_error(EAGAIN, std::generic_category(), "thread")),
            "Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(text_of(std::system_error(std::make_error_code(std::future_errc::no_state))),
            kFailedTaskText);
  EXPECT_EQ(text_of(std::bad_alloc()), kFailedTaskText);
  EXPECT_EQ(text_of(std::runtime_error("x")), kFailedTaskText);
  EXPECT_EQ(thrown_failure_text(nullptr), kFailedTaskText);
}

TEST(CommandCallTest, PathArgumentsRefuseNulBytesAndWrongTypes) {
  CommandCall call;
  call.name = "files_list";
  call.args = {{"path", std::string("/a\0b", 4)}, {"paths", {"/x", 3}}, {"ok", "/pics"}};
  EXPECT_EQ(take_path_arg(call, "path").error(), "Invalid argument (os error 22)");
  EXPECT_EQ(take_path_arg(call, "missing").error(), missing_key_text("files_list", "missing"));
  EXPECT_FALSE(take_path_list_arg(call, "paths").ok());
  EXPECT_EQ(take_path_arg(call, "ok").value(), "/pics");
}

}  // namespace
}  // namespace hmr::commands
