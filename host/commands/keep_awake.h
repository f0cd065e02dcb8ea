#pragma once
// Keeping the computer from sleeping while employees work. Each window asks
// for itself; the computer stays awake while any window asks, so an idle
// window cannot let it sleep under another window's running work. The
// request only stops idle sleep: the owner can still suspend or close the lid.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace ormex {

// The system's sleep inhibitor. Called from one worker thread only; calls may
// block (a bus round trip), never the caller of KeepAwake.
class Inhibitor {
 public:
  virtual ~Inhibitor() = default;
  // False when no inhibitor is available; the request then does nothing.
  virtual bool acquire() = 0;
  virtual void release() = 0;
};

class KeepAwake {
 public:
  explicit KeepAwake(std::unique_ptr<Inhibitor> inhibitor);
  ~KeepAwake();
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  // The process-wide instance, inhibiting through logind.
  static KeepAwake& shared();

  // Never blocks: the inhibitor is taken or released on a worker thread.
  void set(const std::string& window, bool on);
  void forget(const std::string& window);
  // Waits until the worker has acted on every request made so far (tests).
  void settle();

 private:
  void work();

  std::unique_ptr<Inhibitor> inhibitor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> awake_windows_;
  std::uint64_t requested_ = 0, applied_ = 0;
  bool held_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace ormex
