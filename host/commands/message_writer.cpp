/*
 * Sends lines down a non-blocking pipe in the order given. write tries the pipe directly when
 * nothing is queued; what is left over joins queue_, and a detached thread running drain finishes
 * it and ends once the queue is empty. mutex_ guards the queue, draining_ and broken_ as well as
 * the writes themselves, and is let go for callbacks and for poll.
 */
#include "message_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

#include "errno_text.h"

namespace ormex {
namespace {

constexpr const char* kPrefix = "Couldn't write to the local server: ";

void tell(const MessageWriter::Written& on_written, Status status) {
  if (on_written) on_written(std::move(status));
}

}  // namespace

std::shared_ptr<MessageWriter> MessageWriter::create(UniqueFd pipe, std::chrono::milliseconds stall_limit) {
  return std::shared_ptr<MessageWriter>(new MessageWriter(std::move(pipe), stall_limit));
}

MessageWriter::MessageWriter(UniqueFd pipe, std::chrono::milliseconds stall_limit)
    : pipe_(std::move(pipe)), stall_limit_(stall_limit) {
  ::fcntl(pipe_.get(), F_SETFL, ::fcntl(pipe_.get(), F_GETFL) | O_NONBLOCK);
}

// True also covers a full pipe (EAGAIN), so callers compare written with bytes.size() to see
// whether the line is done.
bool MessageWriter::write_some(Pending& item) {
  while (item.written < item.bytes.size()) {
    const ssize_t n = ::write(pipe_.get(), item.bytes.data() + item.written, item.bytes.size() - item.written);
    if (n > 0) {
      item.written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n == 0) errno = EIO;  // a write that accepts nothing is a failure
    return false;
  }
  return true;
}

void MessageWriter::write(std::string line, Written on_written) {
  std::unique_lock lock(mutex_);
  if (broken_) {
    const std::string text = *broken_;
    lock.unlock();
    tell(on_written, fail(text));
    return;
  }
  Pending item{std::move(line), 0, std::move(on_written)};
  // With lines waiting, a direct write would land ahead of them or inside a half-sent one.
  if (queue_.empty()) {
    if (!write_some(item)) {
      std::string text = kPrefix + errno_text(errno);
      // If nothing was sent, the pipe still stands at a line boundary, so later lines may be
      // tried.
      if (item.written > 0) broken_ = text;
      lock.unlock();
      tell(item.on_written, fail(std::move(text)));
      return;
    }
    if (item.written == item.bytes.size()) {
      lock.unlock();
      tell(item.on_written, ok_status());
      return;
    }
  }
  queue_.push_back(std::move(item));
  if (draining_) return;
  draining_ = true;
  try {
    // The captured pointer keeps the writer alive until drain returns, even if its owner lets go.
    std::thread([self = shared_from_this()] { self->drain(); }).detach();
  } catch (const std::system_error& e) {
    draining_ = false;
    auto failed = fail_all(kPrefix + std::string(e.what()));
    lock.unlock();
    for (auto& f : failed) tell(f.on_written, fail(kPrefix + std::string(e.what())));
  }
}

std::deque<MessageWriter::Pending> MessageWriter::fail_all(const std::string& text) {
  if (!queue_.empty() && queue_.front().written > 0) broken_ = text;
  return std::exchange(queue_, {});
}

void MessageWriter::drain() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  Clock::time_point stall_deadline = Clock::now() + stall_limit_;
  while (!queue_.empty()) {
    std::optional<std::string> failure;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(stall_deadline - Clock::now()).count();
    if (left <= 0) {
      failure = std::string(kPrefix) + "it has stopped reading its input.";
    } else {
      lock.unlock();
      pollfd fd{pipe_.get(), POLLOUT, 0};
      ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
      lock.lock();
      // Still the same line after relocking: write only appends while draining_ is set, and drain
      // alone removes entries.
      Pending& front = queue_.front();
      const std::size_t before = front.written;
      if (!write_some(front)) {
        failure = kPrefix + errno_text(errno);
      } else {
        // Progress restarts the clock: with a limit of 5 s, a line taken in pieces every 4 s does
        // not stall.
        if (front.written != before) stall_deadline = Clock::now() + stall_limit_;
        if (front.written == front.bytes.size()) {
          Written done = std::move(front.on_written);
          queue_.pop_front();
          lock.unlock();
          tell(done, ok_status());
          lock.lock();
        }
      }
    }
    if (failure) {
      auto failed = fail_all(*failure);
      lock.unlock();
      for (auto& f : failed) tell(f.on_written, fail(*failure));
      lock.lock();
    }
  }
  // Set under the same lock that found the queue empty, so a line queued later starts a new
  // thread.
  draining_ = false;
}

}  // namespace ormex
