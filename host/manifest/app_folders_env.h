#pragma once
// The application folders from the XDG variables, named after the identifier.
#include <functional>
#include <optional>
#include <string>

#include "app_folders.h"
#include "result.h"

namespace ormex {

// Reads one environment variable; nullopt when unset. A seam for tests.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvLookup process_env();

// XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME (relative values are
// ignored, as the XDG rules say), falling back to ~/.config, ~/.local/share and
// ~/.cache. Linux has no separate local-data folder, so local data is the data
// folder; logs live in <local data>/logs. Fails only when no home folder is known.
Result<AppFolders> app_folders_from_env(const std::string& identifier, const EnvLookup& env);

// <local data>/EBWebView: the web view's own data, denied to the front end.
std::string web_view_data_folder(const AppFolders& folders);

}  // namespace ormex
