/*
 * Feeds page reports and web process ends to the recovery logic and checks what the next page
 * would be given. The parsing tests start from JSON, while the EngineRecovery tests build a
 * WorkspaceReport directly. Times are passed in as fixed points, so nothing waits on a real clock.
 * The order of calls matters: an end is judged by the report that came before it.
 */
#include "host/engine_recovery.h"

#include <gtest/gtest.h>

#include "host/engine_stopped_page.h"

namespace hmr::host {
namespace {

using namespace std::chrono_literals;

// Valid by default, with the active path among the items. A null `items` leaves the key out, while
// a null `active` is still sent as JSON null.
json report_args(json items = json::array({"/p/a.png", "/p/b.png"}), json active = "/p/b.png") {
  json args = {{"active", active}, {"openMode", "tabs"}, {"viewing", false}, {"lang", "de"}};
  if (!items.is_null()) args["items"] = items;
  return args;
}

WorkspaceReport report(std::optional<std::vector<std::string>> items,
                       std::optional<std::string> active, std::string mode = "tabs",
                       bool viewing = false) {
  return WorkspaceReport{std::move(items), std::move(active), std::move(mode), viewing, "en"};
}

TEST(WorkspaceReport, ReadsTheFieldsTheListOnlyWhenSent) {
  auto full = read_workspace_report(report_args());
  // ASSERT rather than EXPECT, because the lines below dereference the result, which holds no
  // report after an error.
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->items, (std::vector<std::string>{"/p/a.png", "/p/b.png"}));
  EXPECT_EQ(full->active, "/p/b.png");
  EXPECT_EQ(full->open_mode, "tabs");
  EXPECT_FALSE(full->viewing);
  EXPECT_EQ(full->lang, "de");

  auto without_list = read_workspace_report(report_args(nullptr, nullptr));
  ASSERT_TRUE(without_list) << without_list.error();
  // A list that was not sent must stay distinct from an empty one: the first keeps the items known
  // so far, the second would say that nothing is open.
  EXPECT_FALSE(without_list->items.has_value());
  EXPECT_FALSE(without_list->active.has_value());
}

TEST(WorkspaceReport, RefusesWhatThePageCannotHaveShown) {
  // One byte over the limit, with a leading slash so that the length is the only thing wrong with
  // the path.
  std::string too_long(kReportMaxPathBytes + 1, 'x');
  too_long[0] = '/';
  struct Case {
    const char* what;
    json args;
    const char* field;
  };
  // The lambdas take a valid report and remove or replace a single key. The explicit length 4 in
  // the NUL case matters: without it the string would end at the NUL and become "/a", an ordinary
  // path.
  const Case cases[] = {
      {"not an object", json::array(), "expected an object"},
      {"no active field", [] { json a = report_args(); a.erase("active"); return a; }(), "active"},
      {"active empty", report_args(json::array(), ""), "active"},
      {"active a number", report_args(json::array(), 3), "active"},
      {"active with NUL", report_args(json::array(), std::string("/a\0b", 4)), "active"},
      {"active too long", report_args(json::array(), too_long), "active"},
      {"items an object", report_args(json::object()), "items"},
      {"an item not a string", report_args(json::array({"/a", 1})), "items"},
      {"an item empty", report_args(json::array({"/a", ""})), "items"},
      {"an item too long", report_args(json::array({too_long})), "items"},
      {"a path twice", report_args(json::array({"/a", "/b", "/a"})), "items"},
      {"mode of another case", [] { json a = report_args(); a["openMode"] = "Tabs"; return a; }(),
       "openMode"},
      {"mode missing", [] { json a = report_args(); a.erase("openMode"); return a; }(),
       "openMode"},
      {"viewing a string", [] { json a = report_args(); a["viewing"] = "true"; return a; }(),
       "viewing"},
      {"an unknown language", [] { json a = report_args(); a["lang"] = "fr"; return a; }(),
       "lang"},
  };
  for (const Case& c : cases) {
    auto read = read_workspace_report(c.args);
    ASSERT_FALSE(read) << c.what;
    // Only the field's name is looked for, so the rest of the message may be reworded freely.
    EXPECT_NE(read.error().find(c.field), std::string::npos) << c.what << ": " << read.error();
  }
}

TEST(WorkspaceReport, BoundsTheListsSize) {
  json many = json::array();
  // The `<=` makes one item more than allowed. Erasing the last one then leaves exactly
  // kReportMaxItems, which must still be accepted.
  for (size_t i = 0; i <= kReportMaxItems; ++i) many.push_back("/f/" + std::to_string(i));
  auto too_many = read_workspace_report(report_args(many, nullptr));
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().find("too many"), std::string::npos);
  many.erase(many.size() - 1);
  EXPECT_TRUE(read_workspace_report(report_args(many, nullptr)));

  // Long paths, each allowed, exceed the bound together (the check comes before the one for
  // repeated paths, so one path may stand for all).
  std::string longest(kReportMaxPathBytes, 'x');
  longest[0] = '/';
  json heavy = json::array();
  // The rounded-down quotient plus one is the smallest number of longest paths that passes the
  // total. With a total of 10 and paths of 4, say, it would be 3 paths and 12 bytes.
  for (size_t i = 0; i <= kReportMaxTotalPathBytes / kReportMaxPathBytes; ++i) {
    heavy.push_back(longest);
  }
  auto too_heavy = read_workspace_report(report_args(heavy, nullptr));
  ASSERT_FALSE(too_heavy);
  EXPECT_NE(too_heavy.error().find("too long together"), std::string::npos) << too_heavy.error();
}

TEST(ShownItem, TheActiveItemInTheSingleViewOnly) {
  struct Case {
    const char* mode;
    bool viewing;
    bool shown;
  };
  // In "window" and "tabs" the active item is shown even when `viewing` is false; "tiles" and
  // "list" show a single item only while `viewing` is true.
  const Case cases[] = {{"window", false, true}, {"tabs", false, true},  {"tiles", false, false},
                        {"tiles", true, true},   {"list", false, false}, {"list", true, true}};
  for (const Case& c : cases) {
    WorkspaceSnapshot snapshot{{"/a"}, "/a", c.mode, c.viewing};
    EXPECT_EQ(shown_item(snapshot).has_value(), c.shown) << c.mode << " " << c.viewing;
  }
  // Without an active item nothing is shown, even in a mode that otherwise shows one.
  EXPECT_FALSE(shown_item(WorkspaceSnapshot{{}, std::nullopt, "tabs", false}));
}

TEST(CrashLoop, ThreeEndsWithinThirtySeconds) {
  const EngineClock::time_point t0{};
  struct Case {
    std::vector<std::chrono::milliseconds> at;
    bool loop;
  };
  // The bound is inclusive: ends at 0, 10 and 30 s span exactly 30 s and are a loop, one
  // millisecond more is not. In the last case the latest three are 40, 41 and 42 s, a span of 2 s.
  const Case cases[] = {
      {{}, false},
      {{0ms}, false},
      {{0ms, 1ms}, false},
      {{0ms, 1ms, 2ms}, true},
      {{0ms, 10s, 30s}, true},
      {{0ms, 10s, 30001ms}, false},
      // Only the latest three count: an old end does not make a loop of two new ones.
      {{0ms, 40s, 41s}, false},
      {{0ms, 40s, 41s, 42s}, true},
  };
  for (const Case& c : cases) {
    std::vector<EngineClock::time_point> ends;
    for (auto offset : c.at) ends.push_back(t0 + offset);
    EXPECT_EQ(is_crash_loop(ends), c.loop) << c.at.size() << " ends";
  }
}

TEST(EngineRecovery, RestoresWhatThePageLastReported) {
  EngineRecovery recovery;
  // Before the first report the workspace is null, which differs from the empty workspace that
  // start_afresh leaves behind.
  EXPECT_EQ(recovery.restore_state(),
            (json{{"restarted", false}, {"workspace", nullptr}, {"stopped", json::array()}}));
  recovery.take_report(report(std::vector<std::string>{"/a", "/b", "/c"}, "/a"));
  // A report without the list keeps the one before, with the newer active item and mode.
  recovery.take_report(report(std::nullopt, "/c", "tiles", true));
  EXPECT_EQ(recovery.web_process_ended(EngineClock::time_point{}), EngineRecovery::Next::restore);
  json expected = {{"restarted", true},
                   {"workspace",
                    {{"items", {"/a", "/b", "/c"}},
                     {"active", "/c"},
                     {"openMode", "tiles"},
                     {"viewing", true}}},
                   {"stopped", json::array()}};
  EXPECT_EQ(recovery.restore_state(), expected);
  EXPECT_EQ(recovery.lang(), "en");
}

TEST(EngineRecovery, AnItemShownAtTwoEndsIsStoppedForTheRun) {
  EngineRecovery recovery;
  // The ends below lie a minute apart, so three never fall within thirty seconds and each returns
  // `restore` instead of `stop`.
  const EngineClock::time_point t0{};
  recovery.take_report(report(std::vector<std::string>{"/a", "/b"}, "/a"));
  EXPECT_EQ(recovery.web_process_ended(t0), EngineRecovery::Next::restore);
  EXPECT_TRUE(recovery.stopped_items().empty());
  // Another item at the second end: nobody is blamed twice.
  recovery.take_report(report(std::nullopt, "/b"));
  EXPECT_EQ(recovery.web_process_ended(t0 + 1min), EngineRecovery::Next::restore);
  EXPECT_TRUE(recovery.stopped_items().empty());
  // An overview shows no one item: the active one is not blamed.
  recovery.take_report(report(std::nullopt, "/a", "tiles", false));
  EXPECT_EQ(recovery.web_process_ended(t0 + 2min), EngineRecovery::Next::restore);
  EXPECT_TRUE(recovery.stopped_items().empty());
  // Now "/a" is viewed on its own, so the next end counts against it. Its first was at t0, and the
  // two ends in between, one with "/b" shown and one with no single item, do not clear that count.
  recovery.take_report(report(std::nullopt, "/a", "tiles", true));
  EXPECT_EQ(recovery.web_process_ended(t0 + 3min), EngineRecovery::Next::restore);
  EXPECT_EQ(recovery.stopped_items(), (std::set<std::string>{"/a"}));
  EXPECT_EQ(recovery.restore_state()["stopped"], json::array({"/a"}));

  // Starting afresh keeps it stopped and empties the workspace (rather than having none, which
  // would open the command line's files again).
  recovery.start_afresh();
  // The mode of the last report survives, but `viewing` falls back to false although that report
  // had it true, since no item is left to view.
  json empty = {{"items", json::array()}, {"active", nullptr}, {"openMode", "tiles"},
                {"viewing", false}};
  EXPECT_EQ(recovery.restore_state(),
            (json{{"restarted", false}, {"workspace", empty}, {"stopped", {"/a"}}}));
}

TEST(EngineRecovery, ACrashLoopStopsAndStartingAfreshCountsAnew) {
  EngineRecovery recovery;
  const EngineClock::time_point t0{};
  EXPECT_EQ(recovery.web_process_ended(t0), EngineRecovery::Next::restore);
  EXPECT_EQ(recovery.web_process_ended(t0 + 5s), EngineRecovery::Next::restore);
  // The ends at 0, 5 and 10 s make a loop.
  EXPECT_EQ(recovery.web_process_ended(t0 + 10s), EngineRecovery::Next::stop);
  // Without a report the page starts as at launch, but says that it was restarted.
  EXPECT_EQ(recovery.restore_state()["workspace"], nullptr);
  EXPECT_EQ(recovery.restore_state()["restarted"], true);
  recovery.start_afresh();
  // Had the ends at 5 and 10 s been kept, this one at 11 s would already be the third within
  // thirty seconds. It takes three new ones, at 11, 12 and 13 s, to stop again.
  EXPECT_EQ(recovery.web_process_ended(t0 + 11s), EngineRecovery::Next::restore);
  EXPECT_EQ(recovery.web_process_ended(t0 + 12s), EngineRecovery::Next::restore);
  EXPECT_EQ(recovery.web_process_ended(t0 + 13s), EngineRecovery::Next::stop);
}

TEST(EngineStoppedPage, SaysWhatHappenedAndOffersTheWaysOutWithoutScript) {
  for (const char* lang : {"de", "en"}) {
    std::string page = engine_stopped_page(lang);
    // The closing quote is part of the search, so a longer address that merely begins with the
    // constant does not match.
    EXPECT_NE(page.find(std::string("href=\"") + kStartAfreshUri + "\""), std::string::npos);
    EXPECT_NE(page.find(std::string("href=\"") + kCloseWindowUri + "\""), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
  }
  EXPECT_NE(engine_stopped_page("de").find("Fenster schliessen"), std::string::npos);
  EXPECT_NE(engine_stopped_page("en").find("Close window"), std::string::npos);
  // A language other than the two tested above gets the English page.
  EXPECT_NE(engine_stopped_page("fr").find("Close window"), std::string::npos);
}

}  // namespace
}  // namespace hmr::host
