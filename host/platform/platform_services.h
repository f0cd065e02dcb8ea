#pragma once
// The platform services the front end calls by namespaced name ("fs.write_text",
// "http.fetch", "dialog.message", ...), each checked against the capability set.
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "app_folders.h"
#include "command_registry.h"
#include "event_sink.h"

namespace ormex {

struct PlatformContext {
  AppFolders folders;
  EventSink* events = nullptr;
  // The GTK window of an open application window, or nullptr (parent of dialogs).
  std::function<GtkWindow*(const std::string& label)> window_for;
};

void register_platform_services(CommandRegistry& registry, PlatformContext& context);

}  // namespace ormex
