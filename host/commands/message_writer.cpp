#include "message_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

#include "system_error.h"

namespace ormex {
namespace {

constexpr const char* kPrefix = "Couldn't write to the local server: ";

std::shared_ptr<WriteTicket> settled(Status status) {
  auto ticket = std::make_shared<WriteTicket>();
  ticket->settle(std::move(status));
  return ticket;
}

}  // namespace

void WriteTicket::settle(Status status) {
  {
    std::lock_guard lock(mutex_);
    if (status_) return;
    status_ = std::move(status);
  }
  settled_.notify_all();
}

Status WriteTicket::wait() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return status_.has_value(); });
  return *status_;
}

std::shared_ptr<MessageWriter> MessageWriter::create(UniqueFd pipe, std::chrono::milliseconds stall_limit) {
  return std::shared_ptr<MessageWriter>(new MessageWriter(std::move(pipe), stall_limit));
}

MessageWriter::MessageWriter(UniqueFd pipe, std::chrono::milliseconds stall_limit)
    : pipe_(std::move(pipe)), stall_limit_(stall_limit) {
  ::fcntl(pipe_.get(), F_SETFL, ::fcntl(pipe_.get(), F_GETFL) | O_NONBLOCK);
}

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

std::shared_ptr<WriteTicket> MessageWriter::write(std::string line) {
  std::unique_lock lock(mutex_);
  if (broken_) return settled(fail(*broken_));
  Pending item{std::move(line), 0, nullptr};
  if (queue_.empty()) {
    if (!write_some(item)) {
      std::string text = kPrefix + system_error_text(errno);
      if (item.written > 0) broken_ = text;
      return settled(fail(std::move(text)));
    }
    if (item.written == item.bytes.size()) return settled(ok_status());
  }
  item.ticket = std::make_shared<WriteTicket>();
  auto ticket = item.ticket;
  queue_.push_back(std::move(item));
  if (!draining_) {
    draining_ = true;
    try {
      std::thread([self = shared_from_this()] { self->drain(); }).detach();
    } catch (const std::system_error& e) {
      draining_ = false;
      fail_all(kPrefix + std::string(e.what()), lock);
    }
  }
  return ticket;
}

void MessageWriter::fail_all(const std::string& text, std::unique_lock<std::mutex>&) {
  if (!queue_.empty() && queue_.front().written > 0) broken_ = text;
  for (auto& item : queue_) item.ticket->settle(fail(text));
  queue_.clear();
}

void MessageWriter::drain() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  Clock::time_point stall_deadline = Clock::now() + stall_limit_;
  while (!queue_.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(stall_deadline - Clock::now()).count();
    if (left <= 0) {
      fail_all(std::string(kPrefix) + "it has stopped reading its input.", lock);
      break;
    }
    lock.unlock();
    pollfd fd{pipe_.get(), POLLOUT, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
    lock.lock();
    Pending& front = queue_.front();
    const std::size_t before = front.written;
    if (!write_some(front)) {
      fail_all(kPrefix + system_error_text(errno), lock);
      break;
    }
    if (front.written != before) stall_deadline = Clock::now() + stall_limit_;
    if (front.written == front.bytes.size()) {
      front.ticket->settle(ok_status());
      queue_.pop_front();
    }
  }
  draining_ = false;
}

}  // namespace ormex
