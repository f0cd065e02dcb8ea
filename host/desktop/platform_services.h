#pragma once
// The platform services the front end calls by namespaced name, each checked
// against the capability set (host/manifest/capability_set.h):
//
//   dialog.*        message, ask, open, save (dialog_service.h)
//   notification.*  desktop notifications (notification_service.h)
//   opener.open_url the default browser or mail program (opener_service.h)
//
// and those that need no display (host/platform/core_services.h):
//
//   fs.*            files (fs_service.h)
//   http.*          outbound HTTP with streamed bodies (http_service.h)
//   path.base_dir   named base folders (path_service.h)
//   os.info         facts about the system (os_service.h)
//   secrets.*       protect, reveal, remove (secrets_service.h)
//   shell.*         nothing in scope: always refused (shell_service.h)
//
// Application information, events, windows and deep links are the start-up
// part's handlers. Every handler refuses callers other than the application's
// own pages in the window "main" or a company window, as the bridge does.
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "app_folders.h"
#include "build_settings.h"
#include "command_registry.h"
#include "event_sink.h"

namespace ormex {

struct PlatformContext {
  AppFolders folders;
  EventSink* events = nullptr;
  // The GTK window of an open application window, or nullptr (parent of dialogs).
  std::function<GtkWindow*(const std::string& label)> window_for;
  // The build settings (the HTTP allow-list names their services); when null,
  // the settings compiled into this build.
  const BuildSettings* settings = nullptr;

  // Set by register_platform_services: call it when a window has closed, so
  // that its unfinished HTTP requests stop.
  std::function<void(const std::string& label)> window_closed;
};

void register_platform_services(CommandRegistry& registry, PlatformContext& context);

}  // namespace ormex
