#pragma once
// Writes whole lines to a child's standard input without ever blocking the
// caller: what the pipe takes at once is written at once, the rest goes to a
// thread that waits for the pipe to drain. A line that makes no progress for
// `stall_limit` fails, and so does everything queued behind it. Lines are
// written in the order they were given.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "result.h"
#include "unique_fd.h"

namespace ormex {

class MessageWriter : public std::enable_shared_from_this<MessageWriter> {
 public:
  // Told once the whole line has gone out, or why it could not ("Couldn't
  // write to the local server: <reason>"): on the caller's thread when that is
  // known at once, otherwise on the writer's thread.
  using Written = std::function<void(Status)>;

  static std::shared_ptr<MessageWriter> create(UniqueFd pipe, std::chrono::milliseconds stall_limit);

  void write(std::string line, Written on_written = {});

 private:
  struct Pending {
    std::string bytes;
    std::size_t written = 0;
    Written on_written;
  };
  MessageWriter(UniqueFd pipe, std::chrono::milliseconds stall_limit);
  // Writes what the pipe takes now; false with errno set on a hard failure.
  bool write_some(Pending& item);
  void drain();
  // Takes every queued line out as failed; the caller tells them after unlocking.
  std::deque<Pending> fail_all(const std::string& text);

  UniqueFd pipe_;
  std::chrono::milliseconds stall_limit_;
  std::mutex mutex_;
  std::deque<Pending> queue_;
  bool draining_ = false;
  // Set once part of a line has gone out and the rest cannot follow: every
  // later line would be glued to the broken one, so nothing more is written.
  std::optional<std::string> broken_;
};

}  // namespace ormex
