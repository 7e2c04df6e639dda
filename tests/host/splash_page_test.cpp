// Loads the splash page in the real browser engine and reads what it shows. Needs a display
// (Xvfb in CI); without one the tests are skipped.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Deleter for a toplevel window. Destroying it also destroys the web view packed inside, so
// show_splash needs no second owner for the view.
struct WidgetDestroy {
  void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Both the result of show_splash and the state its callbacks share: they get its address as user
// data. It must therefore stay in place until the signals are disconnected and a pending answer
// has come in.
struct SplashView {
  std::vector<std::string> requests;  // every resource the page loaded, itself included
  nlohmann::json facts;               // what kFactsScript found
  // Set at the first finished load, while `done` waits for the script's answer. Loaded but not
  // done therefore means that on_facts is still to be called.
  bool loaded = false;
  bool done = false;
  GMainLoop* loop = nullptr;
  GCancellable* cancellable = nullptr;
  // Source id of the timeout, 0 once it has fired.
  guint timer = 0;
};

// The script returns one JSON string, so a single value carries all facts. If an element is absent
// the script throws, and `facts` stays null.
constexpr const char* kFactsScript = R"(JSON.stringify({
  sub: document.getElementById("sub").textContent,
  htmlBackground: getComputedStyle(document.documentElement).backgroundColor,
  bodyBackground: getComputedStyle(document.body).backgroundColor,
  select: getComputedStyle(document.querySelector(".card")).webkitUserSelect,
  cursor: getComputedStyle(document.querySelector("h1")).cursor,
  squares: document.querySelectorAll("svg .qv").length
}))";

// Also called when the script failed or was cancelled. `done` is set in those cases too, so it
// does not prove that facts were read; fact() then answers "<missing>".
void on_facts(GObject* view, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<SplashView*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result,
                                                              &error);
  if (value != nullptr) {
    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
    // With exceptions off, malformed text gives a discarded value instead of throwing through the
    // C frames that called this function.
    run->facts = nlohmann::json::parse(text.get(), nullptr, false);
    g_object_unref(value);
  }
  g_clear_error(&error);
  run->done = true;
  g_main_loop_quit(run->loop);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* run = static_cast<SplashView*>(data);
  // The signal comes several times during one load. Only the finished event counts, and the flag
  // keeps a second one from starting the script again.
  if (event != WEBKIT_LOAD_FINISHED || run->loaded) return;
  run->loaded = true;
  webkit_web_view_evaluate_javascript(view, kFactsScript, -1, nullptr, nullptr, run->cancellable,
                                      on_facts, run);
}

void on_resource(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
  static_cast<SplashView*>(data)->requests.push_back(webkit_web_resource_get_uri(resource));
}

gboolean on_timeout(gpointer data) {
  auto* run = static_cast<SplashView*>(data);
  // Returning G_SOURCE_REMOVE ends the source, so the id is cleared to keep show_splash from
  // removing it a second time.
  run->timer = 0;
  g_main_loop_quit(run->loop);
  return G_SOURCE_REMOVE;
}

// Shows the page as window "splash" does, with `init_script` run before the page's own script.
SplashView show_splash(const std::optional<std::string>& init_script) {
  SplashView run;
  std::unique_ptr<WebKitUserContentManager, ObjectUnref> content(
      webkit_user_content_manager_new());
  if (init_script) {
    WebKitUserScript* script = webkit_user_script_new(
        init_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    // The content manager holds its own reference to the script.
    webkit_user_script_unref(script);
  }
  std::unique_ptr<GtkWidget, WidgetDestroy> window(gtk_offscreen_window_new());
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content.get());
  gtk_container_add(GTK_CONTAINER(window.get()), view);
  gtk_widget_show_all(window.get());
  // Both handlers are connected before the load begins, so the request for the page itself is
  // recorded too.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &run);
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource), &run);

  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                 g_main_loop_unref);
  std::unique_ptr<GCancellable, ObjectUnref> cancellable(g_cancellable_new());
  // The callbacks use these pointers, so they are set before the loop can run any callback.
  run.loop = loop.get();
  run.cancellable = cancellable.get();
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "file://" HMR_SPLASH_PAGE);
  run.timer = g_timeout_add_seconds(30, on_timeout, &run);
  g_main_loop_run(loop.get());
  if (run.timer != 0) g_source_remove(run.timer);
  // No callback may reach `run` once this function returns: a pending script answer is
  // cancelled and awaited, and the view's signals are cut before the window is destroyed.
  if (run.loaded && !run.done) {
    // A cancelled call still completes through on_facts, but only when the main context runs.
    // on_facts also quits `run.loop`, which is why that pointer is cleared only further down.
    g_cancellable_cancel(cancellable.get());
    while (!run.done) g_main_context_iteration(nullptr, TRUE);
  }
  g_signal_handlers_disconnect_by_data(view, &run);
  // Loop and cancellable are freed on return, so the returned value must not keep pointers to
  // them.
  run.loop = nullptr;
  run.cancellable = nullptr;
  return run;
}

class SplashPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
};

// Strings come back as they are and other values as JSON text, so the number 3 reads "3". A
// missing key, or facts that are no object, gives "<missing>".
std::string fact(const SplashView& view, const char* key) {
  const auto it = view.facts.find(key);
  if (it == view.facts.end()) return "<missing>";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Only the exact string "de" selects German. The array ["de"] would equal "de" under JavaScript's
// loose `==`, so that case requires a strict comparison.
TEST_F(SplashPage, LoadingLineFollowsTheLanguage) {
  struct Case {
    std::optional<std::string> init_script;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"window.__HMR_LANG = \"de\";", "Wird geladen \u2026"},
      {"window.__HMR_LANG = \"en\";", "Loading \u2026"},
      {"window.__HMR_LANG = \"DE\";", "Loading \u2026"},
      {"window.__HMR_LANG = \"fr\";", "Loading \u2026"},
      {"window.__HMR_LANG = \"de \";", "Loading \u2026"},
      {"window.__HMR_LANG = [\"de\"];", "Loading \u2026"},
      {std::nullopt, "Loading \u2026"},
  };
  for (const Case& c : cases) {
    const SplashView view = show_splash(c.init_script);
    SCOPED_TRACE(c.init_script.value_or("no language"));
    ASSERT_TRUE(view.done) << "the page did not finish loading";
    EXPECT_EQ(fact(view, "sub"), c.line);
  }
}

TEST_F(SplashPage, SelfContainedTransparentAndUnselectable) {
  const SplashView view = show_splash(std::nullopt);
  ASSERT_TRUE(view.done) << "the page did not finish loading";
  // Nothing but the page itself is requested: no fonts, pictures, scripts or styles.
  ASSERT_EQ(view.requests.size(), 1u);
  EXPECT_EQ(view.requests[0], "file://" HMR_SPLASH_PAGE);
  // A fully transparent background is computed as black with zero alpha.
  EXPECT_EQ(fact(view, "htmlBackground"), "rgba(0, 0, 0, 0)");
  EXPECT_EQ(fact(view, "bodyBackground"), "rgba(0, 0, 0, 0)");
  EXPECT_EQ(fact(view, "select"), "none");
  EXPECT_EQ(fact(view, "cursor"), "default");
  EXPECT_EQ(fact(view, "squares"), "3");
}

}  // namespace
