/*
 * Answers page requests under the application's scheme from the embedded asset table. A request
 * passes the address check, the path lookup and the decompression in turn, and the first step that
 * fails decides the status. Every outcome goes through respond(), so each request is finished
 * exactly once.
 */
#include "asset_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "navigation.h"
#include "owned_bytes.h"

namespace ormex {
namespace {

// Borrows both objects: deleting this pair frees neither of them.
struct SchemeData {
  const AppManifest* manifest;
  const AssetTable* assets;
};

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
             std::string_view content_type) {
  // Read before the body is moved away on the next line.
  const auto size = static_cast<gint64>(body.size());
  // The stream takes its own reference to the bytes, so the temporary holder may go at the end of
  // this statement.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes_owning(std::move(body)).get());
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, reason);
  // A string_view need not end in NUL, which the C calls below require.
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // set_http_headers replaces every header, so the content type goes in here too
  // or fetch() sees none.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void handle(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* data = static_cast<const SchemeData*>(user_data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // The registration catches every host under the scheme, so the host is checked here.
  if (!is_app_address(uri, data->manifest->app_scheme, data->manifest->app_host)) {
    respond(request, 404, "Not Found", "not found", "text/plain; charset=utf-8");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const AssetEntry* entry = data->assets->resolve(path ? path : "/");
  if (!entry) {
    respond(request, 404, "Not Found", "not found", "text/plain; charset=utf-8");
    return;
  }
  auto bytes = decompress_asset(*entry);
  // The page gets the decompression error as the body of a 500.
  if (!bytes) {
    respond(request, 500, "Internal Server Error", bytes.error(), "text/plain; charset=utf-8");
    return;
  }
  // The type follows the entry that was found, not the address that was asked for.
  respond(request, 200, "OK", std::move(bytes.value()), content_type_for(entry->path));
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AppManifest& manifest, const AssetTable& assets) {
  auto* data = new SchemeData{&manifest, &assets};
  // WebKit calls the last argument to free the pair when it drops the handler.
  webkit_web_context_register_uri_scheme(context, manifest.app_scheme.c_str(), handle, data,
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, manifest.app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, manifest.app_scheme.c_str());
}

}  // namespace ormex
