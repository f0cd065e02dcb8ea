/*
 * Connects the page's three HTTP commands to the engine's transfers. A fetch checks its arguments
 * and the allow-list, reserves the transfer's key, finds the system proxy in a short-lived cache
 * or on a pool thread, and only then launches. Body reads and cancels build the same key from the
 * window's label and the `rid`, so they reach the transfer that the fetch reserved. The handlers
 * and the returned hook share ownership of the engine.
 */
#include "http_service.h"

#include <gio/gio.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "args.h"
#include "base64.h"
#include "utf8_text.h"

namespace ormex::platform {
namespace {

// The newline ends the label, so that a prefix cancel for window "main" ("main\n") matches
// "main\n7" but not "main2\n7".
std::string request_key(const CallContext& ctx, const std::string& rid) { return ctx.window_label + "\n" + rid; }

// An array of pairs rather than an object keeps the order of the headers and any repeated name.
Json headers_json(const HeaderList& headers) {
  Json out = Json::array();
  for (const auto& [name, value] : headers) out.push_back(Json::array({valid_utf8(name), valid_utf8(value)}));
  return out;
}

// Stops at the first bad argument. `proxy` and `ca_file` are not read from the page's arguments;
// the fetch handler fills in the proxy later.
Result<HttpRequest> request_from(const Json& args) {
  HttpRequest r;
  auto url = text_arg(args, "url");
  if (!url) return fail(url.error());
  r.url = url.value();
  auto method = optional_text_arg(args, "method");
  if (!method) return fail(method.error());
  if (method.value()) r.method = *method.value();
  auto headers = pairs_arg(args, "headers");
  if (!headers) return fail(headers.error());
  r.headers = std::move(headers.value());
  auto body = optional_text_arg(args, "body");
  if (!body) return fail(body.error());
  auto body64 = optional_text_arg(args, "bodyBase64");
  if (!body64) return fail(body64.error());
  // When both bodies are given, `bodyBase64` wins and `body` is ignored, though its type has still
  // been checked.
  if (body64.value()) {
    auto bytes = base64_decode(*body64.value());
    if (!bytes) return fail("invalid argument \"bodyBase64\": expected base64");
    r.body = std::move(*bytes);
  } else if (body.value()) {
    r.body = std::move(*body.value());
  }
  return r;
}

// The system's proxy choice per scheme, host and port, kept for a while: the
// lookup can cost a millisecond, and the settings rarely change.
class ProxyCache {
 public:
  // A hit may hold an empty string, meaning that the lookup named no proxy; only nullopt calls for
  // a new lookup. A stale entry stays in the map until `keep` replaces or clears it.
  std::optional<std::string> find(const std::string& origin) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(origin);
    if (it == entries_.end() || std::chrono::steady_clock::now() - it->second.second > kKeep) return std::nullopt;
    return it->second.first;
  }
  void keep(const std::string& origin, const std::string& proxy) {
    std::lock_guard lock(mutex_);
    // Checked before the insert, so the map holds at most 257 entries; the next `keep` then
    // empties it and starts again with one.
    if (entries_.size() > 256) entries_.clear();
    entries_[origin] = {proxy, std::chrono::steady_clock::now()};
  }

 private:
  static constexpr std::chrono::seconds kKeep{30};
  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>> entries_;
};

// "https://host:port" of an address (its path and query left out).
std::string origin_of(const std::string& url) {
  auto sep = url.find("://");
  if (sep == std::string::npos) return url;
  auto end = url.find_first_of("/?#", sep + 3);
  return url.substr(0, end);
}

}  // namespace

std::string system_proxy_for(const std::string& url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return "";
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
  std::string chosen;
  if (proxies) {
    for (gchar** p = proxies; *p; ++p) {
      std::string candidate = *p;
      // The list is in order of preference: a direct connection ahead of any usable proxy ends the
      // search with `chosen` empty, while entries of other schemes are skipped.
      if (candidate == "direct://") break;
      if (candidate.rfind("http://", 0) == 0 || candidate.rfind("https://", 0) == 0 ||
          candidate.rfind("socks", 0) == 0) {
        chosen = candidate;
        break;
      }
    }
    g_strfreev(proxies);
  }
  if (error) g_error_free(error);
  return chosen;
}

std::function<void(const std::string&)> register_http_service(CommandRegistry& registry, const StatePtr& state,
                                                              std::shared_ptr<HttpEngine> engine) {
  // Shared because pool jobs use it alongside the handler, possibly after the handler has
  // returned.
  auto proxies = std::make_shared<ProxyCache>();
  registry.add("http.fetch", guarded("http.fetch", [state, engine, proxies](const CallContext& ctx, const Json& args, Reply reply) {
    auto rid = text_arg(args, "rid");
    if (!rid) return reply(fail(rid.error()));
    auto request = request_from(args);
    if (!request) return reply(fail(request.error()));
    // Comes before `reserve`, so a refused address never occupies a key.
    if (!state->capabilities().http_allows(request->url)) {
      return reply(fail(CapabilitySet::http_refusal(request->url)));
    }
    std::string key = request_key(ctx, rid.value());
    auto on_head = [reply = std::move(reply)](Result<HttpHead> head) {
      if (!head) return reply(fail(head.error()));
      reply(Json{{"status", head->status},
                 {"statusText", valid_utf8(head->status_text)},
                 {"url", valid_utf8(head->url)},
                 {"headers", headers_json(head->headers)},
                 {"body", base64_encode(head->first_bytes)},
                 {"done", head->complete}});
    };
    // The key is taken before anything else, so that a cancel that comes
    // while the proxy is still being looked up ends the request too.
    auto reservation = engine->reserve(key, std::move(on_head));
    // `on_head` now owns `reply` and has already reported the key in use; replying here would
    // answer the call twice.
    if (!reservation) return;
    std::string origin = origin_of(request->url);
    if (auto proxy = proxies->find(origin)) {
      request->proxy = *proxy;
      engine->launch(reservation, std::move(request.value()));
      return;
    }
    // The proxy lookup may read settings or ask a daemon: not on the main loop.
    state->pool().post([engine, proxies, reservation, origin, request = std::move(request.value())]() mutable {
      // Runs on a pool thread. If a cancel arrived meanwhile, `launch` does nothing, but the proxy
      // found is still cached for later requests.
      request.proxy = system_proxy_for(request.url);
      proxies->keep(origin, request.proxy);
      engine->launch(reservation, std::move(request));
    });
  }));

  registry.add("http.read_body", guarded("http.read_body", [engine](const CallContext& ctx, const Json& args, Reply reply) {
    auto rid = text_arg(args, "rid");
    if (!rid) return reply(fail(rid.error()));
    // The limit counts raw bytes; as base64 a full 1 MiB piece grows by a third, to about 1.4
    // million characters.
    engine->read(request_key(ctx, rid.value()), kMaxBodyPiece, [reply = std::move(reply)](Result<BodyPiece> piece) {
      if (!piece) return reply(fail(piece.error()));
      reply(Json{{"chunk", base64_encode(piece->bytes)}, {"done", piece->done}});
    });
  }));

  registry.add("http.cancel", guarded("http.cancel", [engine](const CallContext& ctx, const Json& args, Reply reply) {
    auto rid = text_arg(args, "rid");
    if (!rid) return reply(fail(rid.error()));
    engine->cancel(request_key(ctx, rid.value()));
    reply(Json(nullptr));
  }));

  return [engine](const std::string& label) { engine->cancel_prefix(label + "\n"); };
}

}  // namespace ormex::platform
