/*
 * Serves the page's requests from the asset table. Registration gives WebKit a heap-allocated
 * SchemeData, which comes back with each request; on_app_request runs the lookup and reply under
 * run_guarded and finishes the request with an error when that yields false.
 */
#include "host/page_scheme.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "host/guarded_entrance.h"

namespace hmr::host {
namespace {

struct SchemeData {
  std::span<const PageAsset> assets;
};

void finish_not_found(WebKitURISchemeRequest* request, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer_app_request(WebKitURISchemeRequest* request, const SchemeData* data) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // "/a%20b" becomes "/a b". An invalid escape such as "%zz" gives null, and the request is then
  // resolved as "/".
  std::unique_ptr<char, decltype(&g_free)> unescaped(
      g_uri_unescape_string(path ? path : "/", nullptr), g_free);
  auto asset = resolve_page_request(data->assets, unescaped ? unescaped.get() : "/");
  if (!asset) return finish_not_found(request, "not found");
  // The string moves to the heap because the GBytes points into its buffer without copying. It is
  // deleted with the last reference, which may be after this function has returned.
  auto* text = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // Typed by the key that was found, not the path asked for: "/about" may have resolved to
  // "/about.html".
  webkit_uri_scheme_response_set_content_type(response, content_type_for(asset->key).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer user_data) {
  bool answered = run_guarded("page request", false, [&] {
    answer_app_request(request, static_cast<const SchemeData*>(user_data));
    return true;
  });
  if (!answered) finish_not_found(request, "the page could not be served");
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::span<const PageAsset> assets) {
  // Only the span is copied, so the table behind `assets` must outlive the registration; the
  // destroy callback frees the SchemeData alone.
  webkit_web_context_register_uri_scheme(context, "app", on_app_request,
                                         new SchemeData{assets}, [](gpointer p) {
                                           delete static_cast<SchemeData*>(p);
                                         });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace hmr::host
