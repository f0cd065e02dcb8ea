/*
 * Works out the application's folders from environment variables reached through the `env`
 * function, so the process environment is only one possible source. The home folder is settled
 * first because each XDG fallback is built on it.
 */
#include "app_folders_env.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ormex {
namespace {

// Unset, empty and relative values all count as absent. Trailing slashes go, so "/data//" gives
// "/data", but a lone "/" stays.
std::optional<std::string> absolute_var(const EnvLookup& env, const std::string& name) {
  auto value = env(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  while (value->size() > 1 && value->back() == '/') value->pop_back();
  return value;
}

}  // namespace

EnvLookup process_env() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

Result<AppFolders> app_folders_from_env(const std::string& identifier, const EnvLookup& env) {
  std::string home;
  if (auto h = absolute_var(env, "HOME")) {
    home = *h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    // Copied at once, because `getpwuid` returns storage that a later call may overwrite.
    home = pw->pw_dir;
  } else {
    return fail("cannot find the home folder: HOME is not set");
  }
  auto base = [&](const char* var, const char* fallback) {
    if (auto v = absolute_var(env, var)) return *v;
    return home + fallback;
  };
  AppFolders f;
  f.home = home;
  // With home "/home/a" and no XDG variable set, this is "/home/a/.config/" followed by the
  // identifier.
  f.config = base("XDG_CONFIG_HOME", "/.config") + "/" + identifier;
  f.data = base("XDG_DATA_HOME", "/.local/share") + "/" + identifier;
  f.local_data = f.data;
  f.cache = base("XDG_CACHE_HOME", "/.cache") + "/" + identifier;
  f.log = f.local_data + "/logs";
  return f;
}

std::string web_view_data_folder(const AppFolders& folders) { return folders.local_data + "/EBWebView"; }

}  // namespace ormex
