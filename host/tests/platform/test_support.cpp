/*
 * Backs the tests with real folders, processes and sockets instead of mocks. Commands go through
 * call(), which keeps GLib's default main context turning on the calling thread until a reply
 * lands in a box shared with the handler. A child is started from arrays built before the fork,
 * and run_capture() reads its output to the end before reaping it. The server's acceptor thread
 * starts a worker per connection; workers and test share routes and latches under one mutex, and
 * the destructor wakes and joins the threads before it closes their sockets.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace ormex::test {
namespace {

// nftw stops at the first non-zero return, so a failed removal ends the walk. With FTW_DEPTH a
// directory arrives as FTW_DP after its entries, when rmdir can succeed; anything else goes to
// unlink.
int remove_one(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP) {
    chmod(path, 0700);
    return rmdir(path);
  }
  return unlink(path);
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                     "/ormex-platform-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  char* real = realpath(tmpl.c_str(), nullptr);
  // The resolved path matters when the temporary root is itself a symbolic link: paths a test
  // builds then match those that code under test has resolved.
  path_ = real ? real : tmpl;
  free(real);
}

// FTW_PHYS keeps the walk from following symbolic links, so a link out of the folder is removed
// and its target stays.
TempDir::~TempDir() { nftw(path_.c_str(), remove_one, 32, FTW_DEPTH | FTW_PHYS); }

AppFolders folders_under(const std::string& root) {
  AppFolders f;
  f.home = root + "/home";
  f.config = f.home + "/.config/com.zandoro.ormex.desktop";
  f.data = f.home + "/.local/share/com.zandoro.ormex.desktop";
  f.local_data = f.data;
  f.cache = f.home + "/.cache/com.zandoro.ormex.desktop";
  f.log = f.local_data + "/logs";
  // Only the home folder is created; the others are just paths. The quotes let root contain
  // spaces, but it must hold no single quote.
  std::string mk = "mkdir -p '" + f.home + "'";
  if (std::system(mk.c_str()) != 0) throw std::runtime_error("mkdir failed");
  return f;
}

CallContext main_window() { return window("main"); }

CallContext window(const std::string& label) {
  CallContext ctx;
  ctx.window_label = label;
  ctx.origin = "ormex://localhost";
  ctx.trusted_origin = true;
  return ctx;
}

Result<Json> call(const CommandRegistry& registry, const std::string& name, const Json& args, const CallContext& ctx,
                  int timeout_ms) {
  const Handler* handler = registry.find(name);
  if (!handler) return fail("unknown command \"" + name + "\"");
  struct Box {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Result<Json>> answer;
  };
  // Shared ownership lets a handler answer after call() has timed out and returned: its callback
  // still has a live box to write to.
  auto box = std::make_shared<Box>();
  (*handler)(ctx, args, [box](Result<Json> r) {
    std::lock_guard lock(box->m);
    // The first reply counts; a second one is ignored.
    if (!box->answer) box->answer.emplace(std::move(r));
    box->cv.notify_all();
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    {
      // Catches a handler that replied before returning. The lock must be gone before the loop
      // below, since a reply made from a main-loop callback takes the same mutex on this thread.
      std::unique_lock lock(box->m);
      if (box->answer) return std::move(*box->answer);
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::unique_lock lock(box->m);
    // A reply from another thread ends this wait at once; work that needs the main context waits
    // at most about 5 ms for the next round.
    box->cv.wait_for(lock, std::chrono::milliseconds(5));
    if (box->answer) return std::move(*box->answer);
    if (std::chrono::steady_clock::now() > deadline) return fail("test: no reply in time");
  }
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, so it looks the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  // A folder that cannot be opened gives an empty list.
  while (dirent* e = dir ? readdir(dir.get()) : nullptr) {
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

Child::Child(std::vector<std::string> argv, std::map<std::string, std::optional<std::string>> env,
             bool capture_stdout) {
  int pipefd[2] = {-1, -1};
  // Close-on-exec keeps the pipe out of other programs started later; a stray copy of the write
  // end would stop output() from seeing the end. The copy dup2 makes on descriptor 1 does not
  // carry the flag.
  if (capture_stdout && pipe2(pipefd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Build the environment before forking.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (auto& [k, v] : env) {
    if (v) vars[k] = *v;
    else vars.erase(k);
  }
  std::vector<std::string> env_strings;
  for (auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // These pointers reach into env_strings and argv, so neither may change from here until the
  // exec.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  for (auto& s : argv) args.push_back(s.data());
  args.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Parent and child both set the group, so it exists whichever runs first and kill_now() can
    // address it.
    setpgid(0, 0);
    if (capture_stdout) dup2(pipefd[1], 1);
    execvpe(args[0], args.data(), envp.data());
    // _exit skips the exit handlers and stream buffers inherited from the test process. 127 is the
    // shell's status for a command not found.
    _exit(127);
  }
  setpgid(pid_, pid_);
  if (capture_stdout) {
    // While the parent held this end open, output() would never reach end of file.
    close(pipefd[1]);
    out_fd_ = pipefd[0];
  }
}

Child::~Child() {
  if (!reaped_) {
    kill_now();
    wait();
  }
  if (out_fd_ >= 0) close(out_fd_);
}

void Child::kill_now() {
  // The negative pid signals the whole group, grandchildren included. Once reaped, the number may
  // belong to another process, hence the check.
  if (!reaped_ && pid_ > 0) ::kill(-pid_, SIGKILL);
}

int Child::wait() {
  if (!reaped_) {
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  return status_;
}

std::string Child::output() {
  std::string out;
  if (out_fd_ < 0) return out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string run_capture(const std::vector<std::string>& argv, int* status,
                        std::map<std::string, std::optional<std::string>> env) {
  Child child(argv, std::move(env), true);
  // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
  // would never exit.
  std::string out = child.output();
  int st = child.wait();
  if (status) *status = st;
  return out;
}

std::string self_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) throw std::runtime_error("no /proc/self/exe");
  return std::string(buf, static_cast<size_t>(n));
}

// Gives the head alone; with a negative length the caller must frame the body in chunks. Statuses
// outside the three named get a filler reason, as in "HTTP/1.1 500 Status".
std::string http_head(int status, const std::string& content_type, long long length,
                      const std::vector<std::string>& extra) {
  std::string reason = status == 200 ? "OK" : status == 302 ? "Found" : status == 404 ? "Not Found" : "Status";
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  if (!content_type.empty()) head += "Content-Type: " + content_type + "\r\n";
  if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
  else head += "Transfer-Encoding: chunked\r\n";
  for (const auto& h : extra) head += h + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

LoopbackServer::LoopbackServer() {
  signal(SIGPIPE, SIG_IGN);
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one, which getsockname reads back below.
  addr.sin_port = 0;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("cannot listen");
  }
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] {
    for (;;) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The 100 ms limit is what lets an idle acceptor notice stopping_.
      if (poll(&p, 1, 100) <= 0) {
        if (stopping_) return;
        continue;
      }
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mutex_);
      open_fds_.push_back(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    released_cv_.notify_all();
    // Shutting down wakes workers blocked in recv. The acceptor is joined next because it adds to
    // workers_, and descriptors are closed last so that no number is reused while a worker still
    // holds it.
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  acceptor_.join();
  for (auto& w : workers_) w.join();
  for (int fd : open_fds_) close(fd);
  close(listen_fd_);
}

void LoopbackServer::route(const std::string& path, Route r) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(r);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::release(const std::string& name) {
  std::lock_guard lock(mutex_);
  // A released latch stays open, so a later wait_release() returns at once.
  released_[name] = true;
  released_cv_.notify_all();
}

bool LoopbackServer::wait_release(const std::string& name, int timeout_ms) {
  std::unique_lock lock(mutex_);
  released_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return stopping_ || released_[name]; });
  return released_[name];
}

bool LoopbackServer::Conn::send(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    // send may take only part of the bytes, so the loop goes on from the offset reached.
    ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      server->note_client_gone();
      return false;
    }
    off += static_cast<size_t>(n);
  }
  return true;
}

bool LoopbackServer::Conn::wait_closed(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 50) > 0) {
      // Bytes the client still sends are read and dropped; a result of 0 or a real error means it
      // has gone.
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        server->note_client_gone();
        return true;
      }
    }
    if (server->stopping_) return false;
  }
  return false;
}

void LoopbackServer::serve(int fd) {
  std::string data;
  char buf[65536];
  size_t head_end = std::string::npos;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
  }
  HttpRequestSeen req;
  // The cut leaves out the final line break, so the last header has no '\r' to strip.
  std::istringstream lines(data.substr(0, head_end));
  std::string line;
  std::getline(lines, line);
  std::istringstream first(line);
  first >> req.method >> req.target;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    req.headers[name] = value;
  }
  // What arrived behind the head is already the start of the body.
  req.body = data.substr(head_end + 4);
  if (auto it = req.headers.find("content-length"); it != req.headers.end()) {
    size_t want = std::stoul(it->second);
    while (req.body.size() < want) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      req.body.append(buf, static_cast<size_t>(n));
    }
  }
  // "/a?x=1" is looked up as "/a", while the route still sees the full target.
  std::string path = req.target.substr(0, req.target.find('?'));
  Route r;
  {
    std::lock_guard lock(mutex_);
    // The route is copied so that it runs without the mutex, which wait_release() takes again.
    if (auto it = routes_.find(path); it != routes_.end()) r = it->second;
  }
  Conn conn{fd, this};
  if (r) r(req, conn);
  else conn.send(http_head(404, "text/plain", 9) + "not found");
  // Ends the answer but keeps reading open; the destructor closes the descriptor.
  shutdown(fd, SHUT_WR);
  // Drain until the client closes, so it sees the whole answer.
  while (recv(fd, buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace ormex::test
