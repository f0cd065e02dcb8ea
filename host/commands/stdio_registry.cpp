#include "stdio_registry.h"

#include <errno.h>

#include <cstdint>
#include <filesystem>
#include <mutex>

#include "errno_text.h"

namespace ormex {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<StdioServer>> servers;
  // Raised by every stop of all servers, so that a start that began before it
  // does not register afterwards.
  std::uint64_t generation = 0;

  std::mutex starts_mutex;
  std::map<std::string, std::shared_ptr<std::mutex>> starts;
};

Registry& registry() {
  // Deliberately never destroyed: reader threads and pool threads may still
  // use it while static objects are torn down at exit.
  static Registry& r = *new Registry();
  return r;
}

// Holds the per-key start lock and drops the key's entry when it was the last user.
class KeyStartLock {
 public:
  explicit KeyStartLock(const std::string& key) : key_(key) {
    Registry& r = registry();
    {
      std::lock_guard lock(r.starts_mutex);
      auto& slot = r.starts[key];
      if (!slot) slot = std::make_shared<std::mutex>();
      mutex_ = slot;
    }
    mutex_->lock();
  }
  ~KeyStartLock() {
    mutex_->unlock();
    Registry& r = registry();
    std::lock_guard lock(r.starts_mutex);
    mutex_.reset();
    auto it = r.starts.find(key_);
    if (it != r.starts.end() && it->second.use_count() == 1) r.starts.erase(it);
  }
  KeyStartLock(const KeyStartLock&) = delete;
  KeyStartLock& operator=(const KeyStartLock&) = delete;

 private:
  std::string key_;
  std::shared_ptr<std::mutex> mutex_;
};

bool has_blank(const std::string& s) { return s.find_first_of(" \t\n") != std::string::npos; }

}  // namespace

StdioLimits& stdio_limits() {
  static StdioLimits limits;
  return limits;
}

Result<SpawnSpec> stdio_spawn_spec(const StdioStart& start) {
  SpawnSpec spec;
  spec.env = merged_environment(std::vector<std::pair<std::string, std::string>>(start.env.begin(), start.env.end()));
  spec.cwd = start.cwd;
  spec.pipe_stdin = true;
  for (const auto& [name, value] : start.env)
    if (name.empty() || name.find('=') != std::string::npos)
      return fail("invalid environment variable name \"" + name + "\"");

  auto program = find_program(start.command, spec.env);
  // A relative path names a file in the working folder, which the child
  // enters before it runs the program.
  if (program && start.command.find('/') != std::string::npos && start.command[0] != '/' && start.cwd)
    program = *start.cwd + "/" + start.command;
  const bool runs_directly = program && std::filesystem::is_regular_file(*program);
  if (!runs_directly && has_blank(start.command)) {
    spec.program = "/bin/sh";
    spec.argv = {"sh", "-c", start.command + " \"$@\"", "sh"};
  } else {
    if (!program) return fail(program.error());
    spec.program = *program;
    spec.argv = {start.command};
  }
  spec.argv.insert(spec.argv.end(), start.args.begin(), start.args.end());
  return spec;
}

Status start_stdio_server(const StdioStart& start) {
  KeyStartLock key_lock(start.key);
  Registry& r = registry();
  std::uint64_t generation;
  {
    std::lock_guard lock(r.mutex);
    generation = r.generation;
  }
  stop_stdio_server(start.key);

  auto couldnt_start = [&](const std::string& why) {
    return fail("Couldn't start \"" + start.command + "\": " + why + ". Check that it is installed.");
  };
  if (start.cwd) {
    std::error_code ignored;  // a folder that cannot be made shows up as a failed start
    std::filesystem::create_directories(*start.cwd, ignored);
  }
  auto spec = stdio_spawn_spec(start);
  if (!spec) return couldnt_start(spec.error());
  auto child = spawn_child(*spec);
  if (!child) return couldnt_start(child.error());
  if (!child->stdin_pipe) return fail("No stdin");
  if (!child->stdout_pipe) return fail("No stdout");
  if (!child->stderr_pipe) return fail("No stderr");

  auto server = StdioServer::launch(std::move(*child), stdio_limits());
  std::shared_ptr<StdioServer> replaced;
  {
    std::lock_guard lock(r.mutex);
    if (r.generation != generation) {
      server->terminate();
      return fail(std::string("Ormex is closing."));
    }
    replaced = std::exchange(r.servers[start.key], server);
  }
  // Only possible if an entry appeared despite the key's start lock; never
  // leave its process running unregistered.
  if (replaced) replaced->terminate();
  return ok_status();
}

bool stdio_server_running(const std::string& key) {
  auto server = find_stdio_server(key);
  return server && server->running();
}

std::shared_ptr<StdioServer> find_stdio_server(const std::string& key) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.servers.find(key);
  return it == r.servers.end() ? nullptr : it->second;
}

void stop_stdio_server(const std::string& key) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.servers.find(key);
  if (it == r.servers.end()) return;
  auto server = std::move(it->second);
  r.servers.erase(it);
  server->terminate();
}

void stop_all_stdio_servers() {
  Registry& r = registry();
  std::map<std::string, std::shared_ptr<StdioServer>> taken;
  {
    std::lock_guard lock(r.mutex);
    ++r.generation;
    taken.swap(r.servers);
  }
  for (auto& [key, server] : taken) server->terminate();
}

}  // namespace ormex
