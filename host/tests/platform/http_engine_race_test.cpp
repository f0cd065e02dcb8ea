// The engine's entry points raced on purpose against a real loopback server:
// transfers started, read, cancelled, launched on another thread and left
// idle, from several threads at once, while the idle reaper runs every few
// milliseconds. Under ThreadSanitizer every lock order and shared access of
// the run is checked; outside it, the run must end with every caller answered
// once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_engine.h"
#include "test_support.h"

namespace ormex {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

// Long enough for a loaded machine under a sanitizer; reached only by a fault.
constexpr auto kPatience = 120s;

std::string chunk(const std::string& data) {
  char size[32];
  snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

// The heads due and heard; each caller must hear exactly once.
class Heads {
 public:
  std::function<void(Result<platform::HttpHead>)> expect() {
    auto once = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard lock(mutex_);
      ++due_;
    }
    return [this, once](Result<platform::HttpHead>) {
      if (once->exchange(true)) twice_ = true;
      std::lock_guard lock(mutex_);
      ++heard_;
      heard_cv_.notify_all();
    };
  }
  bool all_heard() {
    std::unique_lock lock(mutex_);
    return heard_cv_.wait_for(lock, kPatience, [this] { return heard_ == due_; });
  }
  bool any_twice() const { return twice_; }

 private:
  std::mutex mutex_;
  std::condition_variable heard_cv_;
  int due_ = 0;
  int heard_ = 0;
  std::atomic<bool> twice_{false};
};

// Waits for one callback's value.
template <typename T>
std::optional<T> await(const std::function<void(std::function<void(T)>)>& start) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  start([promise](T value) { promise->set_value(std::move(value)); });
  if (future.wait_for(kPatience) != std::future_status::ready) return std::nullopt;
  return future.get();
}

TEST(HttpEngineRace, EntryPointsFromManyThreadsWhileTheReaperRuns) {
  LoopbackServer server;
  server.route("/endless", [](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
    c.send(test::http_head(200, "text/plain", -1));
    while (c.send(chunk("tick"))) std::this_thread::sleep_for(2ms);
  });
  server.route("/hello", [](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
    c.send(test::http_head(200, "text/plain", 5) + "hello");
  });
  platform::HttpLimits limits;
  limits.idle_limit = 20ms;
  Heads heads;
  {
    platform::HttpEngine engine(limits);
    auto request = [&](const std::string& path) {
      platform::HttpRequest r;
      r.url = server.url(path);
      return r;
    };

    constexpr int kThreads = 4;
    constexpr int kEach = 48;
    std::atomic<int> lost_reads{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
      threads.emplace_back([&, n] {
        const std::string prefix = std::to_string(n) + "/";
        for (int i = 0; i < kEach; ++i) {
          const std::string key = prefix + std::to_string(i);
          switch (i % 5) {
            case 0:  // left idle: the reaper's
              engine.start(key, request("/endless"), heads.expect());
              break;
            case 1:  // cancelled at once, racing its own start
              engine.start(key, request("/endless"), heads.expect());
              engine.cancel(key);
              break;
            case 2: {  // launched on another thread while this one cancels
              auto reservation = engine.reserve(key, heads.expect());
              std::thread launcher([&engine, reservation, r = request("/endless")] { engine.launch(reservation, r); });
              engine.cancel(key);
              launcher.join();
              break;
            }
            case 3: {  // read a little, racing the reaper between reads, then cancelled
              auto on_head = heads.expect();
              auto head = await<Result<platform::HttpHead>>([&](auto done) {
                engine.start(key, request("/endless"), [on_head, done](Result<platform::HttpHead> h) {
                  on_head(h);
                  done(std::move(h));
                });
              });
              if (!head) {
                ++lost_reads;
                break;
              }
              for (int k = 0; k < 3 && head->ok(); ++k) {
                auto piece = await<Result<platform::BodyPiece>>([&](auto done) { engine.read(key, 64, done); });
                if (!piece) ++lost_reads;
                if (!piece || !piece->ok()) break;  // reaped between reads: a fair outcome
              }
              engine.cancel(key);
              break;
            }
            case 4:  // a whole answer, then the same key again at once
              engine.start(key, request("/hello"), heads.expect());
              engine.start(key, request("/hello"), heads.expect());
              break;
          }
          if (i % 16 == 15 && n % 2 == 1) engine.cancel_prefix(prefix);
        }
      });
    }
    for (auto& t : threads) t.join();

    EXPECT_TRUE(heads.all_heard()) << "a start was never answered";
    EXPECT_FALSE(heads.any_twice()) << "a start was answered twice";
    EXPECT_EQ(lost_reads.load(), 0) << "a head or read was never answered";
    // What is left runs on unread until the reaper takes it.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (engine.live_transfers() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(engine.live_transfers(), 0u);
  }
}

}  // namespace
}  // namespace ormex
