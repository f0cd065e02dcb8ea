/*
 * Runs each task on an idle thread or a new detached one. The mutex guards idle_ and the mailboxes
 * listed in it.
 */
#include "blocking_pool.h"

#include <algorithm>
#include <thread>

namespace ormex {

BlockingPool& BlockingPool::shared() {
  static BlockingPool& pool = *new BlockingPool();  // deliberately leaked, see the header
  return pool;
}

void BlockingPool::submit(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (!idle_.empty()) {
    Idle* idle = idle_.back();
    idle_.pop_back();
    idle->task = std::move(task);
    // Notified under the lock, because the mailbox lives on the worker's stack and could be gone
    // once the worker can proceed.
    idle->wake.notify_one();
    return;
  }
  lock.unlock();
  std::thread([this, task = std::move(task)]() mutable { worker(std::move(task)); }).detach();
}

void BlockingPool::worker(std::function<void()> task) {
  for (;;) {
    task();
    task = nullptr;  // release what the task holds before idling
    std::unique_lock lock(mutex_);
    Idle me;
    idle_.push_back(&me);
    // The task decides, not the clock: one handed over just at the limit is still run. On a real
    // timeout submit() has not popped the entry, so it is still there to erase.
    if (!me.wake.wait_for(lock, idle_limit_, [&] { return static_cast<bool>(me.task); })) {
      idle_.erase(std::find(idle_.begin(), idle_.end(), &me));
      return;
    }
    task = std::move(me.task);
  }
}

}  // namespace ormex
