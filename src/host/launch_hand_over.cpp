/*
 * Carries a launch's argument list to the running instance and limits how long the launch waits
 * for it. The sending side is a GtkApplication subclass that keeps the list attached to the object
 * and adds it to the platform data GLib sends; the receiving side reads it back under the same
 * key. Separately, a watchdog thread ends the process unless it is disarmed in time.
 */
#include "host/launch_hand_over.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace hmr::host {
namespace {

// The platform-data key of the argument list ("aay": names are bytes).
constexpr const char* kArgumentsKey = "hmr-arguments";

// GObject casts between a type and its parent by address, so the parent must stay the first
// member, here and in the class struct.
struct HandingOverApplication {
  GtkApplication parent;
};
struct HandingOverApplicationClass {
  GtkApplicationClass parent;
};

G_DEFINE_TYPE(HandingOverApplication, handing_over_application, GTK_TYPE_APPLICATION)

GQuark arguments_quark() {
  static const GQuark quark = g_quark_from_static_string("hmr-launch-arguments");
  return quark;
}

// The parent's version runs first so that the entries GLib and GTK add themselves are still sent.
void add_arguments(GApplication* application, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(handing_over_application_parent_class)
      ->add_platform_data(application, builder);
  auto* args = static_cast<std::vector<std::string>*>(
      g_object_get_qdata(G_OBJECT(application), arguments_quark()));
  if (args == nullptr) return;
  std::vector<const char*> strv;
  for (const std::string& arg : *args) strv.push_back(arg.c_str());
  g_variant_builder_add(builder, "{sv}", kArgumentsKey,
                        g_variant_new_bytestring_array(strv.data(),
                                                       static_cast<gssize>(strv.size())));
}

void handing_over_application_class_init(HandingOverApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->add_platform_data = add_arguments;
}

void handing_over_application_init(HandingOverApplication*) {}

}  // namespace

GtkApplication* new_handing_over_application(const std::string& id, GApplicationFlags flags,
                                             std::vector<std::string> args) {
  // An invalid id gives null, so the caller must check the result before using it.
  if (!g_application_id_is_valid(id.c_str())) return nullptr;
  auto* app = static_cast<GtkApplication*>(g_object_new(handing_over_application_get_type(),
                                                        "application-id", id.c_str(), "flags",
                                                        flags, nullptr));
  // The object owns the list from here and deletes it when it is finalized.
  g_object_set_qdata_full(G_OBJECT(app), arguments_quark(), new std::vector<std::string>(std::move(args)),
                          [](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
  return app;
}

std::vector<std::string> handed_over_arguments(GApplicationCommandLine* command_line) {
  std::vector<std::string> args;
  if (GVariant* data = g_application_command_line_get_platform_data(command_line)) {
    // The lookup also gives null when the key holds another type, so a malformed entry falls
    // through to GLib's own arguments.
    if (GVariant* sent = g_variant_lookup_value(data, kArgumentsKey,
                                                G_VARIANT_TYPE_BYTESTRING_ARRAY)) {
      gsize count = 0;
      // Only the outer array is ours to free; the strings belong to `sent`, so they are copied
      // before it is released.
      const gchar** strv = g_variant_get_bytestring_array(sent, &count);
      args.assign(strv, strv + count);
      g_free(strv);
      g_variant_unref(sent);
      g_variant_unref(data);
      return args;
    }
    g_variant_unref(data);
  }
  gint argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  args.assign(argv, argv + argc);
  g_strfreev(argv);
  return args;
}

struct HandOverDeadline::State {
  std::mutex lock;
  std::condition_variable changed;
  bool disarmed = false;
};

HandOverDeadline::HandOverDeadline(std::chrono::milliseconds timeout)
    : state_(std::make_shared<State>()) {
  // Detached: the process may end while it waits, and it holds only the state.
  std::thread([state = state_, timeout] {
    std::unique_lock guard(state->lock);
    // The predicate is tested before waiting, so a disarm that came before this thread started
    // still counts. On time-out the lock stays held until _exit, so a disarm arriving then blocks
    // and cannot stop the exit.
    if (state->changed.wait_for(guard, timeout, [&] { return state->disarmed; })) return;
    std::fprintf(stderr,
                 "unable to run the application: the running instance did not answer within "
                 "%lld s\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));
    std::fflush(stderr);
    _exit(101);
  }).detach();
}

HandOverDeadline::~HandOverDeadline() { disarm(); }

void HandOverDeadline::disarm() {
  {
    // Setting the flag under the lock keeps the change from falling between the waiter's test and
    // its sleep, where the notification would be lost. Repeated calls are harmless, as when the
    // destructor follows an explicit disarm.
    std::lock_guard guard(state_->lock);
    state_->disarmed = true;
  }
  state_->changed.notify_all();
}

}  // namespace hmr::host
