#include "worker_pool.h"

namespace ormex::platform {

WorkerPool::WorkerPool(size_t threads) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back(run, core_);
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
  }
  core_->ready.notify_all();
  for (auto& t : threads_) {
    if (t.get_id() == std::this_thread::get_id()) t.detach();
    else t.join();
  }
}

void WorkerPool::post(std::function<void()> work) {
  {
    std::lock_guard lock(core_->mutex);
    core_->queue.push_back(std::move(work));
  }
  core_->ready.notify_one();
}

void WorkerPool::run(std::shared_ptr<Core> core) {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(core->mutex);
      core->ready.wait(lock, [&] { return core->stopping || !core->queue.empty(); });
      if (core->queue.empty()) return;
      work = std::move(core->queue.front());
      core->queue.pop_front();
    }
    work();
    work = nullptr;  // drop what it holds before waiting again
  }
}

}  // namespace ormex::platform
