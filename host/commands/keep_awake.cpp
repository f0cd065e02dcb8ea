#include "keep_awake.h"

#include "logind_inhibitor.h"

namespace ormex {

KeepAwake::KeepAwake(std::unique_ptr<Inhibitor> inhibitor)
    : inhibitor_(std::move(inhibitor)), worker_([this] { work(); }) {}

KeepAwake::~KeepAwake() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

KeepAwake& KeepAwake::shared() {
  // Never destroyed: set_keep_awake may be called until the very end, and the
  // held inhibitor lapses with the process anyway.
  static KeepAwake& instance = *new KeepAwake(std::make_unique<LogindInhibitor>());
  return instance;
}

void KeepAwake::set(const std::string& window, bool on) {
  {
    std::lock_guard lock(mutex_);
    if (on) {
      awake_windows_.insert(window);
    } else {
      awake_windows_.erase(window);
    }
    ++requested_;
  }
  changed_.notify_all();
}

void KeepAwake::forget(const std::string& window) { set(window, false); }

void KeepAwake::settle() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = requested_;
  changed_.wait(lock, [&] { return applied_ >= target || stopping_; });
}

void KeepAwake::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || applied_ != requested_; });
    if (stopping_) break;
    const std::uint64_t generation = requested_;
    const bool wanted = !awake_windows_.empty();
    const bool held = held_;
    lock.unlock();
    bool now_held = held;
    if (wanted && !held) {
      // No inhibitor (no logind, as in containers and CI): silently nothing.
      // The next request tries again.
      now_held = inhibitor_->acquire();
    } else if (!wanted && held) {
      inhibitor_->release();
      now_held = false;
    }
    lock.lock();
    held_ = now_held;
    applied_ = generation;
    changed_.notify_all();
  }
  if (held_) inhibitor_->release();
}

}  // namespace ormex
