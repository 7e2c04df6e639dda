/*
 * Carries JSON messages from the page to the program and events back to it. Both message handlers
 * go through enter_call, which wraps the reply in a responder, checks the sending view, parses the
 * message and passes a CommandCall to the dispatcher for its kind. An answer may come at once or
 * later from another thread; the responder then posts it to the main thread. Events take a
 * separate path with no reply, as an asynchronous JavaScript call.
 */
#include "host/bridge.h"

#include <memory>
#include <optional>

#include "host/guarded_entrance.h"
#include "host/gtk_host_internal.h"
#include "host/host_operations.h"
#include "host/startup_trace.h"

namespace hmr::host {
namespace {

// Signal data for one handler. The host is held weakly so that a connected handler does not keep
// it alive; `view` is a plain pointer that owns nothing and identifies the sender.
struct BridgeData {
  std::weak_ptr<GtkHost> host;
  WebKitWebView* view;
};

// Sends the envelope {"ok": value} or {"err": "text"} as JSON text, on the
// main thread. Text, because a reply object crossing to the web process does
// not keep the order of its members (measured), and records such as the file
// information have a fixed one.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  // This reference and the one on `context` were taken in make_responder, so this function must
  // run exactly once for each reply.
  webkit_script_message_reply_unref(reply);
  g_object_unref(context);
}

// The references keep the reply and its context alive after the signal handler returns, as a call
// may be answered much later. The host is captured weakly because a responder can outlive it. A
// payload of 5 goes out as {"ok":5} on success and as {"err":5} on failure.
commands::Responder make_responder(GtkHost& host, WebKitScriptMessageReply* reply,
                                   JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  std::weak_ptr<GtkHost> weak = host.weak_from_this();
  return commands::Responder([weak, reply, context](bool ok, ordered_json payload) {
    ordered_json envelope = ordered_json::object();
    envelope[ok ? "ok" : "err"] = std::move(payload);
    std::string text = base::dump_compact(envelope);
    // True when this thread is running the default main loop, so an answer given inside the signal
    // handler is sent directly. From a worker thread the test is false and the send is posted,
    // since WebKit objects belong to the main thread.
    if (g_main_context_is_owner(g_main_context_default())) {
      send_reply(reply, context, text);
      return;
    }
    auto alive = weak.lock();
    // When the loop has ended the process is leaving; the reply is dropped.
    if (alive) alive->post_to_main_thread([reply, context, text] { send_reply(reply, context, text); });
  });
}

// Reads the message as {<name_key>: string, args?: object}.
Result<std::pair<std::string, json>> read_message(JSCValue* value, const char* name_key) {
  // The JSON text is allocated by the library and must be released with g_free. It is null for a
  // value that has no JSON form, such as undefined.
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_json(value, 0), g_free);
  if (!text) return Error{"invalid message: not JSON"};
  Result<json> parsed = base::parse_json_strict(text.get());
  if (!parsed || !parsed->is_object()) return Error{"invalid message: expected an object"};
  auto name = parsed->find(name_key);
  if (name == parsed->end() || !name->is_string()) {
    return Error{std::string("invalid message: missing ") + name_key};
  }
  // Missing and null args both become an empty object, so later lookups can rely on an object:
  // {"cmd":"x","args":null} yields "x" and {}. An array or a number is refused.
  json args = json::object();
  if (auto it = parsed->find("args"); it != parsed->end() && !it->is_null()) {
    if (!it->is_object()) return Error{"invalid message: args must be an object"};
    args = *it;
  }
  return std::pair{name->get<std::string>(), std::move(args)};
}

// Common checks; the calling window's label, or an error text.
Result<std::string> check_sender(const BridgeData& data, GtkHost& host) {
  // Checked for every message and not once at attach time, because a view can navigate to another
  // address while its handlers stay connected.
  if (!is_app_origin_uri(webkit_web_view_get_uri(data.view))) {
    return Error{"refused: the page is not the program's own"};
  }
  std::string label = host.label_of(data.view);
  if (label.empty()) return Error{"refused: unknown web view"};
  return label;
}

using Dispatch = void (*)(GtkHost& host, commands::CommandCall& call);

// One message of the page: checked, turned into a call and handed to
// `dispatch`. The reply is owned by a responder before anything can fail, so
// the page always gets an answer.
// `kind` names the call in the start-up trace.
gboolean enter_call(BridgeData& data, JSCValue* value, WebKitScriptMessageReply* reply,
                    const char* name_key, const char* kind, Dispatch dispatch) noexcept {
  // Without a host there is nothing to run the call, and FALSE tells WebKit that this handler did
  // not take the message. Every later path returns TRUE, rejections included.
  auto host = data.host.lock();
  if (!host) return FALSE;
  std::optional<commands::Responder> responder;
  std::optional<commands::CommandCall> call;
  try {
    responder = make_responder(*host, reply, jsc_value_get_context(value));
    Result<std::string> label = check_sender(data, *host);
    if (!label) {
      responder->reject(label.error());
      return TRUE;
    }
    auto message = read_message(value, name_key);
    if (!message) {
      responder->reject(message.error());
      return TRUE;
    }
    // The responder moves into the call here, and from then on answers must go through
    // `call->responder`. The label comes from check_sender, not from the message, so a page cannot
    // name another window as its own.
    call = commands::CommandCall{message->first, std::move(message->second), std::move(*responder),
                       *label, host->handle()};
    trace_startup(std::string(kind) + " " + call->name);
    dispatch(*host, *call);
  } catch (...) {
    // A set `call` means the responder has already moved into it; before that the local one still
    // holds the reply. Catching everything here also keeps exceptions from passing through
    // WebKit's C code, as the function is noexcept.
    commands::Responder& open = call ? call->responder : *responder;
    if (call || responder) open.reject(commands::thrown_failure_text(std::current_exception()));
  }
  return TRUE;
}

void dispatch_command(GtkHost& host, commands::CommandCall& call) {
  // The command handler may be unset. One that returns false must leave the call intact, since its
  // name and responder are used for the rejection.
  bool handled = host.options().commands && host.options().commands(call);
  if (!handled) call.responder.reject("Command " + call.name + " not found");
}

void dispatch_host_operation(GtkHost& host, commands::CommandCall& call) {
  if (!host.allows(call.window_label, call.name)) {
    call.responder.reject(call.name + " not allowed on window " + call.window_label);
    return;
  }
  run_host_operation(host, call);
}

gboolean on_command(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  return enter_call(*static_cast<BridgeData*>(user_data), value, reply, "cmd", "command",
                    &dispatch_command);
}

gboolean on_host_operation(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer user_data) {
  return enter_call(*static_cast<BridgeData*>(user_data), value, reply, "op", "host operation",
                    &dispatch_host_operation);
}

}  // namespace

void attach_bridge(GtkHost& host, WebKitWebView* view, WebKitUserContentManager* manager) {
  // Each connection gets its own BridgeData, because GLib runs this once per closure when the
  // handler is disconnected or the manager goes away. One object shared by both would be deleted
  // twice.
  auto destroy = [](gpointer p, GClosure*) { delete static_cast<BridgeData*>(p); };
  g_signal_connect_data(manager, "script-message-with-reply-received::hmr",
                        G_CALLBACK(on_command), new BridgeData{host.weak_from_this(), view},
                        destroy, GConnectFlags{});
  g_signal_connect_data(manager, "script-message-with-reply-received::hmrhost",
                        G_CALLBACK(on_host_operation), new BridgeData{host.weak_from_this(), view},
                        destroy, GConnectFlags{});
  // Registered after the signals are connected, so no message can arrive before there is a handler
  // for it. The names must match the signal details above, and a null world name means the page's
  // own script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "hmr", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "hmrhost",
                                                                         nullptr);
}

void emit_event(WebKitWebView* view, const std::string& name, const std::string& payload_json) {
  GVariantBuilder builder;
  // The dictionary's keys become the names of the arguments that the script below sees, so "name"
  // and "payload" must match its text. The payload arrives as a JSON string, not as an object.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  // The call takes over the floating variant, and with no callback the outcome is not reported. A
  // page that has not defined __hmrEmit drops the event.
  webkit_web_view_call_async_javascript_function(
      view, "if (window.__hmrEmit) window.__hmrEmit(name, payload);", -1,
      g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace hmr::host
