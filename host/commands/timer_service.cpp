/*
 * Runs callbacks at their deadlines on one thread: due_ orders them by time and then id, while
 * when_ leads from an id back to its key in due_. Both maps change together under mutex_.
 */
#include "timer_service.h"

namespace ormex {

// thread_ is declared last, so run() finds every other member initialised.
TimerService::TimerService() : thread_([this] { run(); }) {}

TimerService::~TimerService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Waits for a callback in progress; those not yet started are dropped.
  thread_.join();
}

TimerService& TimerService::shared() {
  static TimerService& service = *new TimerService();  // deliberately leaked, see the header
  return service;
}

std::uint64_t TimerService::schedule(Clock::time_point when, std::function<void()> callback) {
  std::uint64_t id;
  bool earliest;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    due_.emplace(std::make_pair(when, id), std::move(callback));
    when_.emplace(id, when);
    earliest = when < waiting_until_;
  }
  if (earliest) changed_.notify_all();
  return id;
}

void TimerService::cancel(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = when_.find(id);
  if (it == when_.end()) return;
  due_.erase({it->second, id});
  when_.erase(it);
}

void TimerService::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (due_.empty()) {
      waiting_until_ = Clock::time_point::max();
      changed_.wait(lock);
      continue;
    }
    auto first = due_.begin();
    if (Clock::now() < first->first.first) {
      waiting_until_ = first->first.first;
      changed_.wait_until(lock, waiting_until_);
      continue;
    }
    waiting_until_ = Clock::time_point::min();  // busy: it looks again before waiting
    auto callback = std::move(first->second);
    when_.erase(first->first.second);
    due_.erase(first);
    lock.unlock();
    // Runs unlocked, so that it may call schedule() or cancel() itself.
    callback();
    // Destroys the captures before relocking, since their destructors might call cancel() too.
    callback = nullptr;
    lock.lock();
  }
}

}  // namespace ormex
