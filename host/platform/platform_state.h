#pragma once
// What the platform services share: the folders, the capability set, the
// paths the owner picked in dialogs and a pool for blocking work. Nothing here
// needs a display: the desktop services (host/desktop) add the windows. Lives as long as the registry that holds the handlers.
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app_folders.h"
#include "capability_set.h"
#include "command_registry.h"
#include "event_sink.h"
#include "result.h"
#include "worker_pool.h"

namespace ormex::platform {

class PlatformState {
 public:
  // `folders` are made (mode 0700) when missing and resolved through their symlinks.
  PlatformState(const AppFolders& folders, const BuildSettings& settings, EventSink* events);

  const AppFolders& folders() const { return folders_; }
  const CapabilitySet& capabilities() const { return caps_; }
  EventSink* events() const { return events_; }
  WorkerPool& pool() { return pool_; }

  // "appData", "appConfig", "appLocalData", "appCache", "appLog", "home".
  Result<std::string> base_dir(const std::string& name) const;

  // A path picked in an open or save dialog joins the file scope until exit.
  void add_picked(const std::string& resolved_path);
  std::set<std::string> picked() const;

 private:
  AppFolders folders_;
  CapabilitySet caps_;
  EventSink* events_;
  mutable std::mutex picked_mutex_;
  std::set<std::string> picked_;
  WorkerPool pool_{4};
};

using StatePtr = std::shared_ptr<PlatformState>;

// The handler `work` behind the caller check: only the application's own
// pages in the window "main" or a company window get through.
Handler guarded(std::string service, std::function<void(const CallContext&, const Json&, Reply)> work);

// Runs `work` on the pool and answers with its result.
void on_pool(const StatePtr& state, Reply reply, std::function<Result<Json>()> work);

}  // namespace ormex::platform
