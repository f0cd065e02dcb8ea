/*
 * Holds what the platform services share and wraps their handlers. A call first passes through
 * guarded, which answers a refused caller itself; work that may block goes on through on_pool,
 * which answers from a pool thread. The picked paths change after construction, so they have their
 * own mutex.
 */
#include "platform_state.h"

#include <sys/stat.h>

#include "caller_check.h"
#include "path_resolve.h"

namespace ormex::platform {
namespace {

// Climbs until a path exists, then makes folders on the way back down: with only /a there, /a/b is
// made before /a/b/c.
void make_folders(const std::string& path) {
  if (path.empty() || path == "/") return;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return;
  make_folders(parent_of(path));
  ::mkdir(path.c_str(), 0700);
}

// A path that can't be resolved is kept as given.
std::string resolved(const std::string& path) {
  auto r = resolve_path(path);
  return r ? r.value() : path;
}

AppFolders prepare(const AppFolders& f) {
  for (const std::string* p : {&f.config, &f.data, &f.local_data, &f.cache, &f.log}) make_folders(*p);
  return AppFolders{resolved(f.config), resolved(f.data), resolved(f.local_data),
                    resolved(f.cache), resolved(f.log), resolved(f.home)};
}

}  // namespace

// The capability set is built from folders_, the resolved paths, so folders_ has to stay declared
// before caps_.
PlatformState::PlatformState(const AppFolders& folders, const BuildSettings& settings, EventSink* events)
    : folders_(prepare(folders)), caps_(folders_, settings), events_(events) {}

Result<std::string> PlatformState::base_dir(const std::string& name) const {
  if (name == "appData") return folders_.data;
  if (name == "appConfig") return folders_.config;
  if (name == "appLocalData") return folders_.local_data;
  if (name == "appCache") return folders_.cache;
  if (name == "appLog") return folders_.log;
  if (name == "home") return folders_.home;
  return fail("Unknown base folder \"" + name + "\".");
}

void PlatformState::add_picked(const std::string& path) {
  std::lock_guard lock(picked_mutex_);
  picked_.insert(path);
}

// Returns a copy, so a caller can go through it without holding the lock.
std::set<std::string> PlatformState::picked() const {
  std::lock_guard lock(picked_mutex_);
  return picked_;
}

Handler guarded(std::string service, std::function<void(const CallContext&, const Json&, Reply)> work) {
  return [service = std::move(service), work = std::move(work)](const CallContext& ctx, const Json& args, Reply reply) {
    if (std::string refusal = refuse_service_caller(service, ctx); !refusal.empty()) {
      reply(fail(refusal));
      return;
    }
    work(ctx, args, std::move(reply));
  };
}

void on_pool(const StatePtr& state, Reply reply, std::function<Result<Json>()> work) {
  state->pool().post([reply = std::move(reply), work = std::move(work)] {
    // Turns a throw, such as seal's when encryption fails, into an answer.
    try {
      reply(work());
    } catch (const std::exception& e) {
      reply(fail(e.what()));
    }
  });
}

}  // namespace ormex::platform
