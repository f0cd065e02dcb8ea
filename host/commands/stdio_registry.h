#pragma once
// The process-wide registry of local MCP servers, one per key (the front
// end's "<company id>:<connector id>"), shared by every window.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "result.h"
#include "stdio_server.h"

namespace ormex {

struct StdioStart {
  std::string key;
  std::string command;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::optional<std::string> cwd;
};

// How a server's command becomes a process on Linux: a command that names an
// executable program (directly or through the PATH of the server's own
// environment) runs as it is with `args`; a command line with blanks in it
// ("npx -y some-server") goes through /bin/sh -c, `args` following as quoted
// positional arguments. Exposed for the tests.
Result<SpawnSpec> stdio_spawn_spec(const StdioStart& start);

// Stops a server already under the key, starts the program and registers it.
// Starts of one key are serialised, so overlapping starts never leave an
// unregistered process running.
Status start_stdio_server(const StdioStart& start);
bool stdio_server_running(const std::string& key);
std::shared_ptr<StdioServer> find_stdio_server(const std::string& key);
// Removes the key's server and kills its process group; not waited for.
void stop_stdio_server(const std::string& key);
// Empties the registry and kills every process that was in it. Starts still
// under way when it is called kill their process instead of registering it.
void stop_all_stdio_servers();

// Limits for servers started from now on (tests shorten them).
StdioLimits& stdio_limits();

}  // namespace ormex
