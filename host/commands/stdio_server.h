#pragma once
// One local MCP server process and the exchange of newline-delimited JSON-RPC
// with it: numbered requests matched to their answers, the server's own
// requests answered by the host, and the end of its error output kept for
// the failure texts.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "child_process.h"
#include "command_registry.h"
#include "message_writer.h"

namespace ormex {

struct StdioLimits {
  // How long a write may make no progress before it fails.
  std::chrono::milliseconds write_stall{30'000};
  // A longer line from the server ends it.
  std::size_t max_line = std::size_t{64} << 20;
  // When the output ends, how long to let the error reader catch up so that
  // the stopped message carries the server's last complaint.
  std::chrono::milliseconds stderr_settle{250};
};

// Compact JSON, members in byte order of their names, non-ASCII as UTF-8.
std::string to_wire(const Json& value);

// A one-shot channel carrying the reply to one request.
class ReplySlot {
 public:
  void put(Result<Json> reply);
  // Nothing when `until` passes first; no `until` waits without a limit.
  std::optional<Result<Json>> wait(std::optional<std::chrono::steady_clock::time_point> until);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<Result<Json>> reply_;
};

class StdioServer : public std::enable_shared_from_this<StdioServer> {
 public:
  // Takes the spawned process and starts its two reader threads.
  static std::shared_ptr<StdioServer> launch(SpawnedChild child, const StdioLimits& limits);
  ~StdioServer();

  Result<Json> request(const std::string& method, const std::optional<Json>& params, std::uint64_t timeout_secs);
  // Queued behind earlier writes; never blocks, failures are ignored.
  void notify(const std::string& method);

  bool running() const { return !exited_.load(); }
  // SIGKILL to the process group; not waited for.
  void terminate();
  std::string stopped_message();

  pid_t pid() const { return pid_; }
  std::string stderr_tail();

 private:
  StdioServer(SpawnedChild& child, const StdioLimits& limits);
  void read_stdout(UniqueFd pipe);
  void read_stderr(UniqueFd pipe);
  void handle_line(std::string_view line);
  void finish_output(std::optional<std::string> reason);

  const StdioLimits limits_;
  const pid_t pid_;

  std::mutex stderr_mutex_;
  std::condition_variable stderr_done_cv_;
  std::string stderr_tail_;
  bool stderr_done_ = false;

  std::shared_ptr<MessageWriter> stdin_;

  std::mutex child_mutex_;
  ChildProcess child_;

  std::mutex pending_mutex_;
  std::unordered_map<std::uint64_t, std::shared_ptr<ReplySlot>> pending_;
  std::condition_variable exited_changed_;  // with pending_mutex_
  // Why the host ended the server itself, when it did.
  std::optional<std::string> stop_reason_;

  std::atomic<std::uint64_t> next_id_{1};
  std::atomic<bool> exited_{false};
};

}  // namespace ormex
