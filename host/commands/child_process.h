#pragma once
// Starting child processes, the Linux way of the host: every child gets a new
// session and process group (no terminal, and the whole tree can be stopped at
// once), its pipes are close-on-exec on our side, and it starts with default
// signal handling even though the host ignores SIGPIPE.
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "result.h"
#include "unique_fd.h"

namespace ormex {

struct SpawnSpec {
  // An absolute or relative path; relative paths are taken from `cwd`.
  std::string program;
  // argv, the program's name first.
  std::vector<std::string> argv;
  // The complete environment, "NAME=value" each.
  std::vector<std::string> env;
  std::optional<std::string> cwd;
  bool pipe_stdin = false;  // otherwise the null device
};

// The host's own environment with `overrides` applied in order (a later pair
// for the same name wins). Names are compared exactly, as Linux does.
std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& overrides);

// Finds `name` the way a shell would, through the PATH of `env` (the child's
// environment, not the host's). Names holding a "/" are returned unchanged.
// Fails with the system error text when nothing executable is found.
Result<std::string> find_program(const std::string& name, const std::vector<std::string>& env);

// Owns one child process and its process group. Not thread-safe: callers that
// share it hold a lock of their own.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the group of a child not yet reaped and reaps it in the background.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool reaped() const { return reaped_; }

  // SIGKILL to the whole process group. Only while the child is not reaped:
  // its unreaped pid keeps the group's number from being reused, so a signal
  // can never reach a stranger.
  void kill_group();

  // Reaps the child if it has ended; its exit code then (128 + signal for a
  // child killed by a signal).
  std::optional<int> try_wait();
  // Blocks until the child has ended and reaps it; -1 when that fails.
  int wait();

  // A descriptor that polls readable once the child has ended, without
  // reaping it.
  UniqueFd exit_notifier() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

struct SpawnedChild {
  ChildProcess process;
  UniqueFd stdin_pipe;  // only with pipe_stdin
  UniqueFd stdout_pipe;
  UniqueFd stderr_pipe;
};

// Fails with the system error text (for example when `cwd` does not exist or
// the program cannot be executed).
Result<SpawnedChild> spawn_child(const SpawnSpec& spec);

}  // namespace ormex
