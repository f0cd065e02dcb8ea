#pragma once
// The eleven host commands, open to every application window.
#include "command_registry.h"

namespace ormex {

// Registers run_shell, machine_id, set_keep_awake, mcp_stdio_*, oauth_* under
// their exact snake_case names.
void register_host_commands(CommandRegistry& registry);

// The exit hook: terminates every local server process still registered,
// without waiting for it.
void stop_all_servers();

}  // namespace ormex
