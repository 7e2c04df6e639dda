/*
 * Runs a small table of operations through run_host_operation_from and checks that a call is
 * answered exactly once, whether its operation throws, answers and then throws, or is not in the
 * table.
 */
#include "host/host_operations.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <system_error>

#include "host/gtk_host_internal.h"

namespace hmr::host {
namespace {

// The count is what reveals a second answer; `ok` and `value` only hold the latest.
struct Answer {
  int count = 0;
  bool ok = false;
  json value;
};

// The responder keeps a reference to `answer`, which therefore has to outlive the call.
commands::CommandCall call_to(std::string name, Answer& answer) {
  commands::CommandCall call;
  call.name = std::move(name);
  call.responder = commands::Responder([&answer](bool ok, ordered_json value) {
    ++answer.count;
    answer.ok = ok;
    answer.value = std::move(value);
  });
  return call;
}

TEST(HostOperationsTest, AThrowingOperationAnswersItsCallAndGoesNoFurther) {
  constexpr OperationEntry kTable[] = {
      {"throws.system", [](GtkHost&, commands::CommandCall&) {
         // EMFILE is 24 on Linux, which gives the number in the expected text.
         throw std::system_error(EMFILE, std::system_category(), "open");
       }},
      {"throws.other", [](GtkHost&, commands::CommandCall&) { throw std::runtime_error("x"); }},
      {"answers.then.throws", [](GtkHost&, commands::CommandCall& call) {
         // The 7 must stand: the exception that follows may neither replace it nor add a second
         // answer.
         call.responder.resolve(7);
         throw std::runtime_error("late");
       }},
  };
  struct Case {
    const char* name;
    bool ok;
    json value;
  };
  const Case cases[] = {
      {"throws.system", false, "Too many open files (os error 24)"},
      {"throws.other", false, commands::kFailedTaskText},
      {"answers.then.throws", true, 7},
      {"missing", false, "unknown host operation missing"},
  };
  auto host = std::make_shared<GtkHost>(AppContext{}, AppBuilder::Options{});
  for (const Case& c : cases) {
    Answer answer;
    commands::CommandCall call = call_to(c.name, answer);
    run_host_operation_from(kTable, *host, call);
    EXPECT_EQ(answer.count, 1) << c.name;
    EXPECT_EQ(answer.ok, c.ok) << c.name;
    EXPECT_EQ(answer.value, c.value) << c.name;
  }
}

}  // namespace
}  // namespace hmr::host
