#pragma once
// The HTTP service: outbound requests of the front end through libcurl (TLS
// with the system's certificates, the system proxy), limited to the HTTP
// allow-list of the capability set.
//
// The bridge carries one JSON reply per call, so a streamed answer takes
// several calls. `rid` is an id the page chooses for the request (unique in
// its window while the request lives), so that it can cancel before the
// head has arrived:
//
//   http.fetch     {rid, url, method?, headers?: [[name, value]...],
//                   body?: text | bodyBase64?: base64}
//                  → {status, statusText, url, headers: [[name, value]...],
//                     body: base64, done: boolean}
//                  once the final answer's head is in (redirects followed),
//                  with what has arrived of the body so far (at most 256 KiB);
//                  `done` means that is the whole body and the rid is
//                  already forgotten (a small answer costs one call);
//                  fails with the network's failure text ("Failed to connect
//                  to 127.0.0.1 port 9 after 0 ms: Couldn't connect to
//                  server", "SSL certificate problem: self-signed
//                  certificate", ...) or "Request cancelled.".
//   http.read_body {rid} → {chunk: base64, done: boolean}
//                  the body's next piece (what has arrived, at most 1 MiB),
//                  waiting for it when nothing has; {chunk: "", done: true}
//                  once it has ended, after which the rid is forgotten. Fails
//                  when the transfer broke off or was cancelled. One read at
//                  a time per request.
//   http.cancel    {rid} → null. Stops the request at any point; a waiting
//                  http.fetch or http.read_body fails with "Request cancelled.".
//                  An unknown rid is no error.
//
// A body the page does not read is held only up to a few MiB (the transfer
// pauses), and a request whose body is left unread for ten minutes, or whose
// window closes, is cancelled. The page's side (app/platform/webkit/http.ts)
// presents this as a standard Response with a ReadableStream body and honours
// an AbortSignal by calling http.cancel.
#include <functional>
#include <string>

#include "command_registry.h"
#include "http_engine.h"
#include "platform_state.h"

namespace ormex::platform {

inline constexpr size_t kMaxBodyPiece = 1u << 20;

// Returns the hook to call when a window has closed (cancels its requests).
std::function<void(const std::string& label)> register_http_service(CommandRegistry& registry, const StatePtr& state,
                                                                     std::shared_ptr<HttpEngine> engine);

// The proxy the system's settings name for `url`, or "" for a direct connection.
std::string system_proxy_for(const std::string& url);

}  // namespace ormex::platform
