#include "clipboard/gtk_clipboard_source.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace hmr::clipboard {
namespace {

// The answer of one request, shared by the waiting thread and the GTK
// callback; whichever lets go last frees it.
template <class T>
class PendingAnswer {
 public:
  void finish(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return;
    value_ = std::move(value);
    answered_.notify_all();
  }

  // The answer, or nullopt after `timeout`. After a time-out the request is
  // abandoned: a start that has not run yet issues nothing.
  std::optional<T> wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!answered_.wait_for(lock, timeout, [&] { return value_.has_value(); })) {
      abandoned_ = true;
      return std::nullopt;
    }
    return std::move(value_);
  }

  bool abandoned() {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<T> value_;
  bool abandoned_ = false;
};

template <class T>
using PendingPtr = std::shared_ptr<PendingAnswer<T>>;

// GTK's user data for a callback: one owning reference, released by the
// callback that GTK always calls exactly once.
template <class T>
PendingPtr<T> take_callback_data(gpointer data) {
  std::unique_ptr<PendingPtr<T>> holder(static_cast<PendingPtr<T>*>(data));
  return std::move(*holder);
}

template <class T>
gpointer give_callback_data(const PendingPtr<T>& pending) {
  return new PendingPtr<T>(pending);
}

// Main thread: the clipboard, or null when there is no display at all.
GtkClipboard* desktop_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
  PendingPtr<ClipboardTargets> pending = take_callback_data<ClipboardTargets>(data);
  ClipboardTargets targets;
  for (gint i = 0; atoms != nullptr && i < count; ++i) {
    std::unique_ptr<gchar, GFreeDeleter> name(gdk_atom_name(atoms[i]));
    if (name) targets.names.emplace_back(name.get());
  }
  pending->finish(std::move(targets));
}

void on_contents(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  PendingPtr<ClipboardReply> pending = take_callback_data<ClipboardReply>(data);
  ClipboardReply reply;
  gint length = selection != nullptr ? gtk_selection_data_get_length(selection) : -1;
  if (length >= 0) {
    const guchar* bytes = gtk_selection_data_get_data(selection);
    reply.data = bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes),
                                                static_cast<size_t>(length))
                                  : std::string();
  }
  pending->finish(std::move(reply));
}

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  PendingPtr<ClipboardReply> pending = take_callback_data<ClipboardReply>(data);
  ClipboardReply reply;
  if (text != nullptr) reply.data = std::string(text);
  pending->finish(std::move(reply));
}

// Posts `start` to the main loop with a fresh pending answer and waits for
// it. `start` runs on the main thread with the clipboard; it must hand the
// pending answer to a GTK callback or finish it itself. `empty` is the answer
// when there is no display.
// A loop that has ended runs nothing: the answer is the time-out's.
template <class T>
std::optional<T> ask_clipboard(const commands::HostHandle& host, std::chrono::milliseconds timeout,
                               T empty,
                               std::function<void(GtkClipboard*, const PendingPtr<T>&)> start) {
  auto pending = std::make_shared<PendingAnswer<T>>();
  bool posted = host.post_to_main_thread([pending, empty = std::move(empty),
                                          start = std::move(start)]() mutable {
    if (pending->abandoned()) return;
    GtkClipboard* clipboard = desktop_clipboard();
    if (clipboard == nullptr) {
      pending->finish(std::move(empty));
      return;
    }
    start(clipboard, pending);
  });
  if (!posted) return std::nullopt;
  return pending->wait(timeout);
}

// ask_clipboard, unless the owner has already been found silent; a time-out
// marks it silent. Both give `timed_out`.
template <class T>
T ask_unless_silent(const commands::HostHandle& host, bool& owner_silent,
                    std::chrono::milliseconds timeout, T timed_out,
                    std::function<void(GtkClipboard*, const PendingPtr<T>&)> start) {
  if (owner_silent) return timed_out;
  std::optional<T> answer = ask_clipboard<T>(host, timeout, T{}, std::move(start));
  if (!answer) {
    owner_silent = true;
    return timed_out;
  }
  return std::move(*answer);
}

}  // namespace

ClipboardTargets GtkClipboardSource::targets() {
  return ask_unless_silent<ClipboardTargets>(
      host_, owner_silent_, timeout_, ClipboardTargets{ETIMEDOUT, {}},
      [](GtkClipboard* clipboard, const PendingPtr<ClipboardTargets>& pending) {
        gtk_clipboard_request_targets(clipboard, &on_targets, give_callback_data(pending));
      });
}

ClipboardReply GtkClipboardSource::contents(const std::string& target) {
  return ask_unless_silent<ClipboardReply>(
      host_, owner_silent_, timeout_, ClipboardReply{ETIMEDOUT, std::nullopt},
      [target](GtkClipboard* clipboard, const PendingPtr<ClipboardReply>& pending) {
        gtk_clipboard_request_contents(clipboard, gdk_atom_intern(target.c_str(), FALSE),
                                       &on_contents, give_callback_data(pending));
      });
}

ClipboardReply GtkClipboardSource::text() {
  return ask_unless_silent<ClipboardReply>(
      host_, owner_silent_, timeout_, ClipboardReply{ETIMEDOUT, std::nullopt},
      [](GtkClipboard* clipboard, const PendingPtr<ClipboardReply>& pending) {
        gtk_clipboard_request_text(clipboard, &on_text, give_callback_data(pending));
      });
}

}  // namespace hmr::clipboard
