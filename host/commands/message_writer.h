#pragma once
// Writes whole lines to a child's standard input without ever blocking the
// caller for long: what the pipe takes at once is written at once, the rest
// goes to a thread that waits for the pipe to drain. A line that makes no
// progress for `stall_limit` fails, and so does everything queued behind it.
// Lines are written in the order they were given.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "result.h"
#include "unique_fd.h"

namespace ormex {

// Tells when one line has been written, or why it could not be.
class WriteTicket {
 public:
  void settle(Status status);
  Status wait();

 private:
  std::mutex mutex_;
  std::condition_variable settled_;
  std::optional<Status> status_;
};

class MessageWriter : public std::enable_shared_from_this<MessageWriter> {
 public:
  static std::shared_ptr<MessageWriter> create(UniqueFd pipe, std::chrono::milliseconds stall_limit);

  // Never blocks on the pipe. The ticket settles with "Couldn't write to the
  // local server: <reason>" on failure.
  std::shared_ptr<WriteTicket> write(std::string line);

 private:
  struct Pending {
    std::string bytes;
    std::size_t written = 0;
    std::shared_ptr<WriteTicket> ticket;
  };
  MessageWriter(UniqueFd pipe, std::chrono::milliseconds stall_limit);
  // Writes what the pipe takes now; false with errno set on a hard failure.
  bool write_some(Pending& item);
  void drain();
  void fail_all(const std::string& text, std::unique_lock<std::mutex>& lock);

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
