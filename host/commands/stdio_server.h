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

class StdioServer : public std::enable_shared_from_this<StdioServer> {
 public:
  // Takes the spawned process and starts its two reader threads.
  static std::shared_ptr<StdioServer> launch(SpawnedChild child, const StdioLimits& limits);
  ~StdioServer();

  // Sends a request and answers through `reply` exactly once, without
  // blocking: on the caller's thread when the outcome is known at once,
  // otherwise from the reader, writer or timer thread. The time limit counts
  // from the end of the write.
  void request(const std::string& method, const std::optional<Json>& params, std::uint64_t timeout_secs, Reply reply);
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
  // Ends a server whose exchange can no longer be trusted; `reason` is what
  // the stopped message says from then on.
  void give_up(std::string reason);

  struct Pending {
    Reply reply;
    std::uint64_t timer = 0;
    // A write that failed waits briefly for the end of the output, which
    // explains the failure better; this text answers if that does not come.
    std::optional<std::string> write_failure;
  };
  std::shared_ptr<Pending> take_pending(std::uint64_t id);
  void written(std::uint64_t id, std::uint64_t timeout_secs, const Status& status);
  void expire(std::uint64_t id, std::uint64_t timeout_secs);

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
  std::unordered_map<std::uint64_t, std::shared_ptr<Pending>> pending_;
  // Why the host ended the server itself, when it did.
  std::optional<std::string> stop_reason_;

  std::atomic<std::uint64_t> next_id_{1};
  // The output ended, or the host gave the server up: no request is taken.
  std::atomic<bool> exited_{false};
};

}  // namespace ormex
