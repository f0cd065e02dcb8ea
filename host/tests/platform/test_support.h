#pragma once
// Helpers of the platform tests: temporary folders, synchronous calls into
// the registry (pumping the main loop while a reply is due), child processes
// and a small loopback HTTP server.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_folders.h"
#include "command_registry.h"
#include "result.h"

namespace ormex::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Application folders under a temporary root, laid out as on Linux (local
// data is the data folder).
AppFolders folders_under(const std::string& root);

CallContext main_window();
CallContext window(const std::string& label);

// Calls `name` and waits for its reply, running the default main context meanwhile.
Result<Json> call(const CommandRegistry& registry, const std::string& name, const Json& args,
                  const CallContext& ctx = main_window(), int timeout_ms = 30000);

void write_file(const std::string& path, const std::string& text);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder);

// A child process; killed (its whole group) and reaped when this goes.
class Child {
 public:
  // argv[0] is looked up in PATH. `env` entries replace or add variables;
  // a value of nullopt removes one.
  Child(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env = {},
        bool capture_stdout = false);
  ~Child();
  pid_t pid() const { return pid_; }
  // Waits for the end; the exit status as waitpid gives it.
  int wait();
  // Standard output read so far up to the end (with capture_stdout).
  std::string output();
  void kill_now();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

// Runs a command to its end and returns its standard output (and exit status).
std::string run_capture(const std::vector<std::string>& argv, int* status = nullptr,
                        std::map<std::string, std::optional<std::string>> env = {});

// This test binary's path, for tests that run part of themselves in a child
// process with an environment of their own.
std::string self_path();

// A tiny HTTP/1.1 server on 127.0.0.1 (one thread per connection, every
// answer with "Connection: close").
struct HttpRequestSeen {
  std::string method, target, body;
  std::map<std::string, std::string> headers;  // lower-case names
};

class LoopbackServer {
 public:
  struct Conn {
    int fd;
    LoopbackServer* server;
    // Writes raw bytes to the client; false once the client has gone.
    bool send(const std::string& bytes);
    // Waits until the client closes the connection; false on time-out.
    bool wait_closed(int timeout_ms = 30000);
  };
  using Route = std::function<void(const HttpRequestSeen&, Conn&)>;

  LoopbackServer();
  ~LoopbackServer();
  void route(const std::string& path, Route r);
  int port() const { return port_; }
  std::string url(const std::string& path) const;

  // Latches the tests open and wait on.
  void release(const std::string& name);
  // Waits until `name` is released or the server stops; true when released.
  bool wait_release(const std::string& name, int timeout_ms = 30000);
  // How many connections the server saw closed by the client early.
  int client_gone_count() const { return client_gone_; }
  void note_client_gone() { ++client_gone_; }

 private:
  void serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable released_cv_;
  std::map<std::string, bool> released_;
  std::map<std::string, Route> routes_;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
  std::atomic<int> client_gone_{0};
};

// A head with status and headers for a body of `length` bytes (or chunked when negative).
std::string http_head(int status, const std::string& content_type, long long length,
                      const std::vector<std::string>& extra = {});

}  // namespace ormex::test
