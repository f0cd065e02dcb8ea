#pragma once
// The services the bridge itself offers the pages:
//   window.create {label, url, title, width, height, minWidth?, minHeight?} → null
//   window.list {} → [{label, title, visible, focused}]
//   window.find {label} → {label, title, visible, focused} | null
//   window.focus / window.show / window.close {label} → null
//   window.set_title {label, title} → null
//   events.emit {event, payload?} → null        (to every window)
//   events.emit_to {label, event, payload?} → null
//   app.version / app.name / app.identifier {} → text
//   deep_link.get_current {} → [url] | null
#include <optional>
#include <string>

#include "app_manifest.h"
#include "command_registry.h"
#include "event_sink.h"
#include "window_manager.h"

namespace ormex {

// What the deep-link service knows: the link of the latest second launch.
struct DeepLinkState {
  std::optional<std::string> current;
};

inline constexpr const char* kWindowCreatedEvent = "window-created";

void register_deep_link_service(CommandRegistry& registry, DeepLinkState& state);
void register_app_info_service(CommandRegistry& registry, const AppManifest& manifest);
void register_window_service(CommandRegistry& registry, WindowManager& windows);
void register_event_service(CommandRegistry& registry, EventSink& events);

}  // namespace ormex
