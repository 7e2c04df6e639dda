/*
 * Exercises how commands are found by name, how bad arguments are worded and how background tasks
 * deliver their answer. Each test wraps an Answer in a CommandCall through make_call, passes it to
 * invoke_handler or start_task, and reads the result from the Answer. Answers may arrive on
 * another thread, so a test either waits on the Answer first or relies on the command having
 * answered before the call returned. The responder holds a bare pointer to its Answer, which
 * therefore has to outlive the call.
 */
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "commands/command_call.h"
#include "fake_host.h"
#include "test_env.h"

namespace hmr::app {
namespace {

// Collects the one answer of a call; counts every answer.
struct Answer {
  // Guards count, ok and value, which the responder may write from a task's thread.
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
  bool ok = false;
  json value;

  // Captures this, so the Answer must stay at its address until the call has been answered; its
  // mutex also makes it impossible to copy or move.
  commands::Responder responder() {
    return commands::Responder([this](bool success, json payload) {
      std::lock_guard guard(mutex);
      ++count;
      ok = success;
      value = std::move(payload);
      done.notify_all();
    });
  }
  // Looks at count before sleeping, so an answer that came earlier is not missed. A lost answer
  // gives false after ten seconds instead of hanging the test.
  bool wait() {
    std::unique_lock lock(mutex);
    return done.wait_for(lock, std::chrono::seconds(10), [this] { return count > 0; });
  }
};

commands::CommandCall make_call(std::string name, json args, Answer& answer) {
  auto fake = std::make_shared<testing::FakeHost>();
  return commands::CommandCall{std::move(name), std::move(args), answer.responder(), "main",
                           commands::HostHandle(fake)};
}

TEST(CommandTableTest, NamesMatchExactly) {
  for (const char* name : {"App_ready", "app_ready ", "", "files_info_", "SETTINGS_GET"}) {
    Answer answer;
    commands::CommandCall call = make_call(name, json::object(), answer);
    // An unknown name gives false and leaves the responder unused, so the caller can still answer
    // the call itself.
    EXPECT_FALSE(invoke_handler(call)) << name;
    EXPECT_FALSE(call.responder.answered()) << name;
  }
}

TEST(CommandTableTest, ArgumentTexts) {
  testing::TempDir appdata;
  // Keeps the settings in a temporary folder, because the last call of this test really saves
  // them.
  testing::ScopedEnv env{"APPDATA", appdata.path()};
  struct Case {
    const char* name;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"settings_set", json::object(), "command settings_set missing required key settings"},
      {"transcode_cancel", {{"path", 5}},
       "invalid args `path` for command `transcode_cancel`: invalid type: integer `5`, expected a string"},
      {"open_in_new_instance", {{"paths", "a.png"}},
       "invalid args `paths` for command `open_in_new_instance`: invalid type: string \"a.png\", "
       "expected a sequence"},
      {"open_in_new_instance", {{"paths", {1}}},
       "invalid args `paths` for command `open_in_new_instance`: invalid type: integer `1`, expected "
       "a string"},
  };
  for (const Case& c : cases) {
    Answer answer;
    commands::CommandCall call = make_call(c.name, c.args, answer);
    // True only says that the name was found; the argument error itself arrives through the
    // answer.
    ASSERT_TRUE(invoke_handler(call));
    ASSERT_TRUE(answer.wait());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.error);
  }
  // A null `settings` is a value like any other; extra members are ignored.
  Answer answer;
  commands::CommandCall call = make_call("settings_set", {{"settings", nullptr}, {"x", 1}}, answer);
  ASSERT_TRUE(invoke_handler(call));
  // Read without wait() or the lock, which is right only as long as settings_set answers before
  // invoke_handler returns.
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
}

TEST(CommandTableTest, PathsWithANulByteAreRefusedBeforeTheyReachTheFileSystem) {
  // The C calls would cut "notes.txt\0.png" short at the text file beside it.
  testing::TempDir dir;
  testing::write_text(dir.file("notes.txt"), "not a picture");
  // These two variables keep lookups made through them away from the programs and folders of the
  // machine running the test.
  testing::ScopedEnv no_path{"PATH", std::nullopt};
  testing::ScopedEnv local{"LOCALAPPDATA", dir.path()};
  // The NUL is added as a counted string: appended as the literal "\0.png" it would end the text
  // at once and add nothing.
  const std::string cut = dir.file("notes.txt") + std::string(1, '\0') + ".png";
  struct Case {
    const char* name;
    json args;
  };
  // In the expand_paths case the first path is fine, so one bad path is enough to refuse the whole
  // list.
  const Case cases[] = {
      {"expand_paths", {{"paths", {dir.file("notes.txt"), cut}}}},
      {"folder_images", {{"path", cut + "/x.png"}}},
      {"files_info", {{"paths", {cut}}}},
      {"transcode_video", {{"path", cut + ".mp4"}}},
  };
  for (const Case& c : cases) {
    Answer answer;
    commands::CommandCall call = make_call(c.name, c.args, answer);
    ASSERT_TRUE(invoke_handler(call)) << c.name;
    ASSERT_TRUE(answer.wait()) << c.name;
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.value, "Invalid argument (os error 22)") << c.name;
  }
}

TEST(CommandTableTest, TasksAnswerExactlyOnce) {
  struct Case {
    const char* what;
    TaskCommand body;
    bool ok;
    json value;
  };
  // The three ways a task body can end: a value, an Error whose text is passed on, and an
  // exception, whose own text "x" is replaced by the general failure text.
  const Case cases[] = {
      {"success",
       [](const commands::CommandCall&) -> Result<ordered_json> {
         return ordered_json{1, 2};
       },
       true, json{1, 2}},
      {"rejection",
       [](const commands::CommandCall&) -> Result<ordered_json> { return Error{"kaputt"}; }, false,
       "kaputt"},
      {"thrown",
       [](const commands::CommandCall&) -> Result<ordered_json> { throw std::runtime_error("x"); },
       false, commands::kFailedTaskText},
  };
  for (const Case& c : cases) {
    Answer answer;
    start_task(make_call("t", json::object(), answer), c.body);
    ASSERT_TRUE(answer.wait()) << c.what;
    // wait() returns at the first answer; the pause gives a wrong second one time to raise count
    // to 2.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard guard(answer.mutex);
    EXPECT_EQ(answer.count, 1) << c.what;
    EXPECT_EQ(answer.ok, c.ok) << c.what;
    EXPECT_EQ(answer.value, c.value) << c.what;
  }
}

TEST(CommandTableTest, APoolThatCannotTakeTheTaskAnswersWithTheSystemsText) {
  struct Case {
    const char* what;
    SubmitTask submit;
    std::string text;
  };
  // Each submit function throws in place of queuing the task. A system_error is reported with its
  // system text, where EAGAIN is error 11 on Linux, and other exceptions with the general failure
  // text.
  const Case cases[] = {
      {"no thread", [](std::function<void()>) {
         throw std::system_error(EAGAIN, std::generic_category(), "thread");
       },
       "Resource temporarily unavailable (os error 11)"},
      {"anything else", [](std::function<void()>) { throw std::bad_alloc(); },
       commands::kFailedTaskText},
  };
  for (const Case& c : cases) {
    Answer answer;
    start_task(make_call("t", json::object(), answer),
               [](const commands::CommandCall&) -> Result<ordered_json> { return ordered_json(1); },
               c.submit);
    // There is no wait here: submit throws on the calling thread, so the one answer must already
    // be there when start_task returns.
    std::lock_guard guard(answer.mutex);
    EXPECT_EQ(answer.count, 1) << c.what;
    EXPECT_FALSE(answer.ok) << c.what;
    EXPECT_EQ(answer.value, c.text) << c.what;
  }
}

TEST(CommandTableTest, LongTasksDoNotStarveOthers) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // The task bodies capture nothing and reach the gate through this static pointer instead.
  static std::shared_future<void>* blocked = nullptr;
  blocked = &gate;
  std::vector<std::unique_ptr<Answer>> slow;
  // Sixteen tasks block on the gate at once. A pool fixed at sixteen threads or fewer would leave
  // the quick task queued until its wait times out.
  for (int i = 0; i < 16; ++i) {
    slow.push_back(std::make_unique<Answer>());
    start_task(make_call("slow", json::object(), *slow.back()),
               [](const commands::CommandCall&) -> Result<ordered_json> {
                 blocked->wait();
                 return ordered_json(nullptr);
               });
  }
  Answer quick;
  start_task(make_call("quick", json::object(), quick),
             [](const commands::CommandCall&) -> Result<ordered_json> { return ordered_json(true); });
  // An EXPECT, because the test has to go on after a failure: the blocked tasks still use the gate
  // and their Answers, so they must be released and waited for before these go out of scope.
  EXPECT_TRUE(quick.wait());
  release.set_value();
  for (auto& a : slow) EXPECT_TRUE(a->wait());
}

TEST(CommandTableTest, TableHoldsEachNameOnce) {
  std::set<std::string_view> names;
  for (const CommandEntry& entry : command_table()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    // Exactly one of the two pointers is set: an entry runs inline or as a task, never both and
    // never neither.
    EXPECT_NE(entry.run_inline == nullptr, entry.run_task == nullptr) << entry.name;
  }
}

}  // namespace
}  // namespace hmr::app
