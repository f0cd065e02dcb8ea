#pragma once
// Helpers shared by the host command tests: synchronous calls through the
// dispatcher, temporary folders and small process utilities.
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host_commands.h"

namespace ormex::test {

inline std::string source_dir() { return ORMEX_SOURCE_DIR; }

// Calls a host command and waits for its answer (a hang guard only: a test
// that needs longer than this has failed anyway).
inline Result<Json> call(const std::string& name, const Json& args, const std::string& window = "main") {
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto future = promise->get_future();
  CallContext context{window, "ormex://localhost", true};
  const bool known = handle_host_command(name, context, args, [promise](Result<Json> r) { promise->set_value(std::move(r)); });
  if (!known) return fail("no such command: " + name);
  if (future.wait_for(std::chrono::seconds(200)) != std::future_status::ready) return fail("test: no answer in 200 s");
  return future.get();
}

// Starts a call and hands back the future, for calls that overlap.
inline std::future<Result<Json>> call_async(const std::string& name, const Json& args,
                                            const std::string& window = "main") {
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto future = promise->get_future();
  CallContext context{window, "ormex://localhost", true};
  handle_host_command(name, context, args, [promise](Result<Json> r) { promise->set_value(std::move(r)); });
  return future;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ormex-commands-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool process_exists(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// Reads a pid that a command wrote to a file; nullopt when there is none.
inline std::optional<pid_t> pid_from_file(const std::string& path) {
  std::ifstream in(path);
  long pid = 0;
  if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
  return std::nullopt;
}

// Waits (bounded) until a process has gone; zombies of other parents count as gone.
inline bool wait_gone(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (!process_exists(pid)) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Kills a process that a test left running on purpose.
struct KillOnExit {
  std::string pid_file;
  ~KillOnExit() {
    if (auto pid = pid_from_file(pid_file)) ::kill(*pid, SIGKILL);
  }
};

}  // namespace ormex::test
