#pragma once
// One running instance per user. An exclusive flock on a per-user lock file
// decides which process runs; a later launch sends its arguments over a
// per-user Unix socket (folder 0700, socket 0600, peer uid checked on both
// sides) and ends. Unlike D-Bus uniqueness this works without a session bus.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_folders_env.h"
#include "result.h"
#include "unique_fd.h"

namespace ormex {

struct LaunchMessage {
  std::vector<std::string> args;  // program path first
  std::string cwd;
};

std::string encode_launch_message(const LaunchMessage& message);
Result<LaunchMessage> decode_launch_message(std::string_view text);

// $XDG_RUNTIME_DIR/<identifier>, or /tmp/<identifier>-<uid> without a runtime
// folder. Created with mode 0700; refused when another user owns it or when
// others may enter it.
Result<std::string> instance_folder(const std::string& identifier, const EnvLookup& env);

class SingleInstance {
 public:
  // Takes the lock in `folder`. When another process holds it, the result is
  // not primary and holds nothing.
  static Result<std::unique_ptr<SingleInstance>> acquire(const std::string& folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool is_primary() const { return static_cast<bool>(lock_); }

  // Primary only: listens for later launches on the default main context;
  // `on_launch` runs on the main thread for each one.
  Status serve(std::function<void(LaunchMessage)> on_launch);

  // Hands a launch to the running instance and waits until it has read it.
  // Retries while the running instance is still opening its socket.
  static Status forward(const std::string& folder, const LaunchMessage& message,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

  static constexpr std::size_t kMaxMessageBytes = 64 * 1024;

 private:
  struct Connection;
  SingleInstance() = default;
  void accept_pending();
  void drop(Connection* connection);

  std::string folder_;
  UniqueFd lock_;
  UniqueFd listener_;
  unsigned listen_source_ = 0;
  std::function<void(LaunchMessage)> on_launch_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace ormex
