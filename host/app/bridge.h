#pragma once
// The bridge between the pages and the host.
//
// Page → host: one script message handler with reply, "ormex", per window. A
// call is one JSON message {cmd, args}; the reply is the handler's result as
// JSON text, or a rejection whose message is the failure text. A result that
// is a text travels as itself behind the mark U+0001 (which no JSON text
// begins with), sparing a file or a long answer its escaping and parsing.
// Every call carries a
// CallContext (window label, page origin, whether that origin is ours) and is
// checked by route_call() before its handler runs.
//
// Host → page: events, as a DOM CustomEvent "ormex:event" on `window` whose
// detail is {event, payload}, dispatched through evaluate_javascript. The user
// script installed at document start defines `window.__ORMEX__ = {label}`.
#include <webkit2/webkit2.h>

#include <string>

#include "app_manifest.h"
#include "command_registry.h"
#include "event_sink.h"
#include "window_manager.h"

namespace ormex {

inline constexpr const char* kMessageHandlerName = "ormex";
inline constexpr const char* kPageEventName = "ormex:event";
inline constexpr char kTextAnswerMark = '\x01';

class Bridge : public EventSink {
 public:
  Bridge(const CommandRegistry& registry, WindowManager& windows, const AppManifest& manifest);
  ~Bridge() override = default;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Installs the message handler and the start script into a new window's content manager.
  void attach(const AppWindow& window, WebKitUserContentManager* content);

  // EventSink: safe from any thread; delivered on the main thread, in order.
  void emit_all(const std::string& event, const nlohmann::json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) override;

  // The call context of a window as it is now.
  CallContext context_of(const AppWindow& window) const;

  // Main thread: answers a pending call with its text (JSON, or a marked
  // text) unless its window has closed. Public for the pending-call object only.
  void deliver(std::uint64_t window_id, WebKitScriptMessageReply* reply, JSCContext* context,
               Result<std::string> answer);

 private:
  void dispatch(const std::string& label_or_empty, const std::string& event, const nlohmann::json& payload);
  void on_message(std::uint64_t window_id, JSCValue* message, WebKitScriptMessageReply* reply);

  const CommandRegistry& registry_;
  WindowManager& windows_;
  const AppManifest& manifest_;
};

// The script run at document start in every window (exposed for tests).
std::string bridge_start_script(const std::string& label);
// The script that delivers one event to a page (exposed for tests).
std::string event_dispatch_script(const std::string& event, const nlohmann::json& payload);

}  // namespace ormex
