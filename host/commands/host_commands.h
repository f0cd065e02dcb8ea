#pragma once
// The eleven host commands, open to every application window.
#include <string>

#include "command_registry.h"

namespace ormex {

// Registers run_shell, machine_id, set_keep_awake, mcp_stdio_*, oauth_* under
// their exact snake_case names. Also makes the host ignore SIGPIPE, so that a
// child that closes a pipe makes a write fail instead of ending the program.
void register_host_commands(CommandRegistry& registry);

// Dispatches one call by its exact (case-sensitive) name. Returns false, and
// leaves `reply` uncalled, when the name is none of the eleven. Quick commands
// answer before returning; the four slow ones answer later from a thread of
// their own. Argument errors always answer before any work starts.
bool handle_host_command(const std::string& name, const CallContext& context, const Json& args, Reply reply);

// The exit hook: terminates every local server process still registered,
// without waiting for it, and refuses servers whose start is still under way.
void stop_all_servers();

// Tells the host that an application window has closed, so that a keep-awake
// request of that window no longer holds the computer awake.
void host_window_closed(const std::string& window_label);

}  // namespace ormex
