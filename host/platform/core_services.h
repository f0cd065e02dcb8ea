#pragma once
// The platform services that need no display, registered on one shared state:
// files, HTTP, paths, OS facts, secrets and the shell refusal. The desktop
// services (host/desktop/platform_services.h) register these and their own.
#include <functional>
#include <memory>
#include <string>

#include "build_settings.h"
#include "command_registry.h"
#include "platform_state.h"

namespace ormex::platform {

// `settings` when given, else the settings compiled into this build.
BuildSettings settings_or_embedded(const BuildSettings* settings);

// Returns the call to make when a window has closed, so that its unfinished
// HTTP requests stop.
std::function<void(const std::string& label)> register_core_services(CommandRegistry& registry, const StatePtr& state);

}  // namespace ormex::platform
