#pragma once
// Threads for the slow host commands. Every task gets a thread at once: an
// idle one when there is one, a new one otherwise. A fixed small pool would
// let a few 300-second sign-in waits starve every other slow command. Idle
// threads end after a while.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace ormex {

class BlockingPool {
 public:
  explicit BlockingPool(std::chrono::milliseconds idle_limit = std::chrono::seconds(30)) : idle_limit_(idle_limit) {}
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // The process-wide pool. Never destroyed: its threads are detached and may
  // still run while static objects are torn down at exit.
  static BlockingPool& shared();

  // Throws std::system_error when no thread can be started.
  void submit(std::function<void()> task);

 private:
  // An idle thread's mailbox: a submitter hands the task straight to it, so
  // a task can never wait behind another one.
  struct Idle {
    std::function<void()> task;
    std::condition_variable wake;
  };
  void worker(std::function<void()> task);

  std::chrono::milliseconds idle_limit_;
  std::mutex mutex_;
  std::vector<Idle*> idle_;
};

}  // namespace ormex
