#pragma once
// One thread that runs callbacks at their deadlines: the time limits of
// requests that wait for a local server, without a thread per request.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace ormex {

class TimerService {
 public:
  using Clock = std::chrono::steady_clock;
  TimerService();
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // Never destroyed: callbacks may be due while static objects are torn down.
  static TimerService& shared();

  // Returns an id for cancel(). The callback runs on the timer thread and
  // must not block.
  std::uint64_t schedule(Clock::time_point when, std::function<void()> callback);
  // Nothing happens when the callback has run or is running already.
  void cancel(std::uint64_t id);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> due_;
  std::map<std::uint64_t, Clock::time_point> when_;
  std::uint64_t next_id_ = 1;
  // When the thread wakes next by itself; a later deadline needs no wake-up.
  Clock::time_point waiting_until_ = Clock::time_point::max();
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ormex
