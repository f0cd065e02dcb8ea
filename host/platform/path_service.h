#pragma once
// path.base_dir {dir} → the absolute path of a named base folder ("appData",
// "appConfig", "appLocalData", "appCache", "appLog", "home"). Joining and
// taking paths apart needs no host: the page does it (app/platform/pathops.ts).
#include "command_registry.h"
#include "platform_state.h"

namespace ormex::platform {

void register_path_service(CommandRegistry& registry, const StatePtr& state);

}  // namespace ormex::platform
