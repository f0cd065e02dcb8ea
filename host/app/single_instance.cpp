/*
 * Decides which process of a user is the primary one and passes later launches to it. acquire()
 * takes a file lock and, once it holds it, clears, binds and listens on a socket in the same
 * folder; serve() then hooks that socket into the GLib main loop. An accepted connection collects
 * bytes until the sender shuts down its writing side, and the decoded message goes to the
 * callback. Closing the connection afterwards is the answer forward() waits for in the other
 * process. Both sides derive the socket path from the folder, so they must be given the same one.
 */
#include "single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include <nlohmann/json.hpp>

namespace ormex {
namespace {

// The code is a parameter, not read from errno here, so forward() can report a connect() error it
// saved before making other calls.
std::string os_error(const std::string& what, int code) {
  return what + ": " + std::strerror(code) + " (os error " + std::to_string(code) + ")";
}

Result<sockaddr_un> socket_address(const std::string& folder) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = folder + "/instance.sock";
  // The path and its terminating zero must both fit. With Linux's 108-byte sun_path and the 14
  // bytes of "/instance.sock", a folder of 93 bytes still passes (107) and one of 94 is refused.
  if (path.size() >= sizeof(addr.sun_path)) return fail("the instance socket path is too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// A socket left by a crashed instance goes; anything else there (a folder, a
// file, a link) is someone's and is moved aside under a name of its own.
Status clear_socket_path(const std::string& path) {
  struct stat st{};
  // lstat looks at a link itself, so a link that points to a socket is moved aside below instead
  // of being unlinked as a stale socket.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return ok_status();
    return fail(os_error("cannot inspect " + path, errno));
  }
  if (S_ISSOCK(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(os_error("cannot remove " + path, errno));
    return ok_status();
  }
  for (int attempt = 0;; ++attempt) {
    // The first try is named like "instance.sock.moved-1700000000", later ones get "-1" up to
    // "-100". Only a name already in use leads to another try.
    std::string aside = path + ".moved-" + std::to_string(::time(nullptr)) + (attempt ? "-" + std::to_string(attempt) : "");
    // RENAME_NOREPLACE: never over something already moved aside.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return ok_status();
    if (errno != EEXIST || attempt >= 100) return fail(os_error("cannot move " + path + " aside", errno));
  }
}

bool peer_is_same_user(int fd) {
  // The kernel supplies these credentials, so the peer cannot choose them. A failed lookup counts
  // as another user.
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

ssize_t write_all(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an EPIPE error; without it SIGPIPE would by default end the process.
    ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

// JSON escapes line breaks inside strings, so the one added here is the only one. The reader goes
// by the end of the stream, not by this line break.
std::string encode_launch_message(const LaunchMessage& message) {
  return nlohmann::json{{"args", message.args}, {"cwd", message.cwd}}.dump() + "\n";
}

Result<LaunchMessage> decode_launch_message(std::string_view text) {
  // The last argument turns exceptions off; bad JSON comes back as a discarded value, which the
  // next line tests.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("launch message is not a JSON object");
  auto args = doc.find("args");
  if (args == doc.end() || !args->is_array()) return fail("launch message has no argument list");
  LaunchMessage message;
  for (const auto& a : *args) {
    if (!a.is_string()) return fail("launch message has an argument that is not a text");
    message.args.push_back(a.get<std::string>());
  }
  // The folder is optional: when it is missing or not a string, cwd stays empty and the launch
  // still counts.
  if (auto cwd = doc.find("cwd"); cwd != doc.end() && cwd->is_string()) message.cwd = cwd->get<std::string>();
  return message;
}

Result<std::string> instance_folder(const std::string& identifier, const EnvLookup& env) {
  std::string folder;
  auto runtime = env("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && runtime->front() == '/') {
    folder = *runtime + "/" + identifier;
  } else {
    folder = "/tmp/" + identifier + "-" + std::to_string(getuid());
  }
  // An existing folder is fine at this point, because the checks below decide whether it may be
  // used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error("cannot create " + folder, errno));
  struct stat st{};
  // lstat again: a link in the folder's place fails the S_ISDIR test even if it leads to a proper
  // folder.
  if (::lstat(folder.c_str(), &st) != 0) return fail(os_error("cannot inspect " + folder, errno));
  if (!S_ISDIR(st.st_mode)) return fail(folder + " is not a folder");
  if (st.st_uid != getuid()) return fail(folder + " belongs to another user");
  // 077 covers the group's and others' bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
  // refused.
  if ((st.st_mode & 077) != 0) return fail(folder + " is open to other users (mode " + std::to_string(st.st_mode & 0777) + ")");
  return folder;
}

// State of one accepted sender. GLib callbacks hold its raw address, so it lives behind a
// unique_ptr that the vector can move freely. A source id of 0 means that nothing is attached.
struct SingleInstance::Connection {
  SingleInstance* owner = nullptr;
  UniqueFd fd;
  std::string buffer;
  unsigned io_source = 0;
  unsigned timeout_source = 0;
};

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(const std::string& folder) {
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  self->folder_ = folder;
  const std::string lock_path = folder + "/instance.lock";
  // O_CLOEXEC matters for the lock: flock belongs to the open file, so a program started from here
  // that inherited the descriptor would keep the lock held after this process ended.
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return fail(os_error("cannot open " + lock_path, errno));
  int rc;
  do {
    // The kernel releases the lock when its holder dies, so a leftover lock file does not block
    // the next start.
    rc = ::flock(lock.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno == EWOULDBLOCK) return self;  // another instance runs
    return fail(os_error("cannot lock " + lock_path, errno));
  }

  auto addr = socket_address(folder);
  if (!addr) return fail(addr.error());
  // We hold the lock, so whatever is at the socket's path is no live instance.
  if (auto cleared = clear_socket_path(addr->sun_path); !cleared) return fail(cleared.error());
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return fail(os_error("cannot create the instance socket", errno));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un)) != 0) {
    return fail(os_error(std::string("cannot bind ") + addr->sun_path, errno));
  }
  ::chmod(addr->sun_path, 0600);
  if (::listen(listener.get(), 8) != 0) return fail(os_error("cannot listen on the instance socket", errno));
  // Stored last, so is_primary() is true only when the socket is listening as well.
  self->lock_ = std::move(lock);
  self->listener_ = std::move(listener);
  return self;
}

SingleInstance::~SingleInstance() {
  if (listen_source_) g_source_remove(listen_source_);
  for (auto& c : connections_) {
    if (c->io_source) g_source_remove(c->io_source);
    if (c->timeout_source) g_source_remove(c->timeout_source);
  }
  // Only a primary has a listener, so a second instance leaves the primary's socket alone. The
  // unlink runs before the members are destroyed, while the lock is still held, so it cannot hit a
  // successor's socket.
  if (listener_) {
    if (auto addr = socket_address(folder_)) ::unlink(addr->sun_path);
  }
}

// Launches that connected between acquire() and this call wait in the listen backlog and are
// accepted once the main loop runs.
Status SingleInstance::serve(std::function<void(LaunchMessage)> on_launch) {
  if (!is_primary()) return fail("not the running instance");
  on_launch_ = std::move(on_launch);
  listen_source_ = g_unix_fd_add(
      listener_.get(), G_IO_IN,
      [](int, GIOCondition, gpointer data) -> gboolean {
        static_cast<SingleInstance*>(data)->accept_pending();
        return G_SOURCE_CONTINUE;
      },
      this);
  return ok_status();
}

void SingleInstance::accept_pending() {
  for (;;) {
    // One wake-up may stand for several waiting launches, so the loop accepts until the
    // non-blocking listener has none left.
    UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) return;  // EAGAIN: no more pending; other errors: try again on the next wake-up
    if (!peer_is_same_user(fd.get())) continue;
    auto connection = std::make_unique<Connection>();
    Connection* c = connection.get();
    c->owner = this;
    c->fd = std::move(fd);
    c->io_source = g_unix_fd_add(
        c->fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](int fd, GIOCondition, gpointer data) -> gboolean {
          auto* c = static_cast<Connection*>(data);
          char chunk[4096];
          for (;;) {
            ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            // What has arrived so far is in the buffer; the rest comes with a later wake-up.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
            if (n > 0) {
              c->buffer.append(chunk, static_cast<std::size_t>(n));
              // Leaving with n > 0 skips the decoding below. Exactly kMaxMessageBytes still
              // passes, the same limit forward() applies before sending.
              if (c->buffer.size() > kMaxMessageBytes) break;  // too long: drop it unread
              continue;
            }
            // End of the message (n == 0), or a failed read.
            if (n == 0) {
              auto message = decode_launch_message(c->buffer);
              if (message && c->owner->on_launch_) {
                // An exception must not travel through GLib's C code, which called this function.
                try {
                  c->owner->on_launch_(std::move(message.value()));
                } catch (...) {
                }
              }
            }
            break;
          }
          // The return value removes this source, so its id is cleared first to keep drop() from
          // removing it too. After drop() c is freed and must not be touched.
          c->io_source = 0;
          c->owner->drop(c);
          return G_SOURCE_REMOVE;
        },
        c);
    // A launch that connects and never finishes its message is dropped.
    c->timeout_source = g_timeout_add_seconds(
        10,
        [](gpointer data) -> gboolean {
          auto* c = static_cast<Connection*>(data);
          // As above, the id is cleared because this source ends itself. The ten seconds run from
          // the accept and are not extended by new bytes.
          c->timeout_source = 0;
          c->owner->drop(c);
          return G_SOURCE_REMOVE;
        },
        c);
    // Both sources run from the main loop, so neither can fire before the connection is in the
    // list.
    connections_.push_back(std::move(connection));
  }
}

// Detaches the sources before the erase destroys the Connection, because their callbacks would
// otherwise be left with a dangling pointer.
void SingleInstance::drop(Connection* connection) {
  if (connection->io_source) g_source_remove(connection->io_source);
  if (connection->timeout_source) g_source_remove(connection->timeout_source);
  connection->io_source = connection->timeout_source = 0;
  std::erase_if(connections_, [&](const auto& c) { return c.get() == connection; });
}

Status SingleInstance::forward(const std::string& folder, const LaunchMessage& message,
                               std::chrono::milliseconds timeout) {
  auto addr = socket_address(folder);
  if (!addr) return fail(addr.error());
  // One deadline covers both the connecting and the wait for the answer.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  UniqueFd fd;
  for (;;) {
    // A socket is not reliably reusable after a failed connect(), so each try gets a new one.
    fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(os_error("cannot create a socket", errno));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un)) == 0) break;
    const int err = errno;
    // Tested after a try, so even a zero timeout makes one attempt.
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail(os_error("cannot reach the running instance", err));
    }
    // The running instance may still be opening its socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!peer_is_same_user(fd.get())) return fail("the running instance belongs to another user");
  const std::string text = encode_launch_message(message);
  if (text.size() > kMaxMessageBytes) return fail("the launch arguments are too long");
  // The shutdown that follows closes just the writing side: the reader sees its end of message
  // while this end can still wait for the close.
  if (write_all(fd.get(), text.data(), text.size()) < 0) return fail(os_error("cannot send the launch", errno));
  ::shutdown(fd.get(), SHUT_WR);
  // Wait until the running instance has read everything and closed.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd.get(), POLLIN, 0};
    // The time left is worked out anew each round and held at 0 or more, since poll() takes a
    // negative timeout as "wait forever".
    int rc = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return fail("the running instance did not answer");
    char c;
    ssize_t n = ::read(fd.get(), &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of stream or a failed read both count as the peer having closed; bytes that do arrive
    // are thrown away.
    if (n <= 0) return ok_status();
  }
}

}  // namespace ormex
