#pragma once
// The shell service exists with nothing in its scope: shell.execute and
// shell.kill refuse every call. Terminal commands go through the host command
// run_shell instead.
#include "command_registry.h"
#include "platform_state.h"

namespace ormex::platform {

void register_shell_service(CommandRegistry& registry, const StatePtr& state);

}  // namespace ormex::platform
