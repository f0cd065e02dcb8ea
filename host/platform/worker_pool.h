#pragma once
// A few threads for blocking work of the services (file operations, the
// Secret Service), so the main loop never waits on a disk or on D-Bus.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ormex::platform {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  // Finishes the queued work, then joins the threads. Safe even when the
  // last work item itself drops the pool's owner.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> work);

 private:
  struct Core {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
  };
  static void run(std::shared_ptr<Core> core);

  std::shared_ptr<Core> core_ = std::make_shared<Core>();
  std::vector<std::thread> threads_;
};

}  // namespace ormex::platform
