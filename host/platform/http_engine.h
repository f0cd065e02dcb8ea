#pragma once
// Outbound HTTP on libcurl. One thread drives every transfer through a curl
// multi handle (connections are reused across requests); callers on any
// thread start transfers, read their bodies piece by piece and cancel them.
//
// Memory stays bounded: a transfer buffers at most a few MiB of body that the
// caller has not read yet; beyond that the transfer is paused until the
// caller reads. A transfer whose body nobody reads for ten minutes is
// cancelled, and so are a closed window's transfers (cancel_prefix).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "result.h"

namespace ormex::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  HeaderList headers;
  std::optional<std::string> body;
  // A proxy address for this request ("http://host:3128", "socks5://…");
  // empty: libcurl's own choice (the proxy variables of the environment).
  std::string proxy;
  // For tests: trust this CA file in addition to nothing else (TLS tests).
  std::string ca_file;
};

struct HttpHead {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  HeaderList headers;
  // The body's first bytes that came with the head (at most kFirstBytes), and
  // whether they are the whole body (the transfer is then over and forgotten).
  std::string first_bytes;
  bool complete = false;
};

struct BodyPiece {
  std::string bytes;
  bool done = false;
};

struct HttpLimits {
  size_t high_water = 8u << 20;  // pause the transfer above this much unread body
  size_t low_water = 2u << 20;   // resume it below this
  std::chrono::milliseconds idle_limit{std::chrono::minutes(10)};
};

// Locks: the engine's `mutex_` (the transfers by key, the spare handles, the
// commands) and each transfer's own. Never is one held while the other is
// taken, and no lock is held while a caller's callback runs or libcurl's
// multi handle is driven: a thread that needs both takes, copies and lets go
// of one before it takes the other.
class HttpEngine {
 public:
  // Internal; public only so that libcurl's callbacks can name them.
  struct Transfer;
  struct Command;

  explicit HttpEngine(HttpLimits limits = {});
  // Cancels what still runs and joins the thread.
  ~HttpEngine();
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  // Starts a transfer under `key` (unique while it lives). `on_head` is called
  // once, on the engine's thread: with the status and headers (and what has
  // arrived of the body) once the final answer's body begins or the answer
  // ends, or with the failure text. Once the final answer's head has been
  // read, a failure is the body's: the head is delivered first and the read
  // gets the failure. A key already in use fails at once.
  void start(const std::string& key, HttpRequest request, std::function<void(Result<HttpHead>)> on_head);

  // `start` in two steps, for a caller that still has to finish the request
  // on another thread (a proxy lookup): `reserve` takes the key at once, so a
  // cancel that comes before `launch` already ends the request. Null when
  // the key is in use (`on_head` has then had the failure). `launch` of a
  // reservation cancelled meanwhile does nothing.
  using Reservation = std::shared_ptr<Transfer>;
  Reservation reserve(const std::string& key, std::function<void(Result<HttpHead>)> on_head);
  void launch(const Reservation& reservation, HttpRequest request);

  // The next piece of the body, at most `max_bytes`: what is buffered now, or
  // the next bytes to arrive. `done` once the body has ended (the key is then
  // forgotten). Fails when the transfer failed, was cancelled or is unknown.
  void read(const std::string& key, size_t max_bytes, std::function<void(Result<BodyPiece>)> on_piece);

  // Stops a transfer; its waiting head or read fails with "Request cancelled.".
  void cancel(const std::string& key);
  // Cancels every transfer whose key begins with `prefix`.
  void cancel_prefix(const std::string& prefix);

  // Transfers alive now (tests).
  size_t live_transfers() const;
  // Unread body bytes held now, over all transfers (tests).
  size_t buffered_bytes() const;

  static constexpr const char* kCancelled = "Request cancelled.";
  static constexpr size_t kFirstBytes = 256u << 10;
  const HttpLimits& limits() const { return limits_; }

 private:

  void run();
  void post(Command command);
  void finish(const std::shared_ptr<Transfer>& t, int code);
  void send_head(const std::shared_ptr<Transfer>& t);
  void drop(const std::shared_ptr<Transfer>& t, const std::string& why);
  void fail_launch(const std::shared_ptr<Transfer>& t, const std::string& why);
  void forget(const std::shared_ptr<Transfer>& t);
  // Cancels `t` unless its key has ended or been taken by a newer transfer.
  void cancel_transfer(const std::shared_ptr<Transfer>& t);
  void reap_idle();
  // CURL* (libcurl's handles are void): a reset handle of an ended transfer, or a new one.
  void* take_handle();
  // On the engine's thread, once the handle has left the multi.
  void recycle_handle(void* easy);
  // Keeps a handle that is reset already (or was never used) for the next transfer.
  void give_back_handle(void* easy);


  HttpLimits limits_;
  void* multi_ = nullptr;  // CURLM*, which libcurl declares as void
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Transfer>> transfers_;
  // Handles of ended transfers, kept for the next ones: making a handle
  // afresh costs more than resetting one (the connections are the multi's).
  std::vector<void*> spare_handles_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ormex::platform
