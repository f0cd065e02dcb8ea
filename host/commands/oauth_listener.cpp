#include "oauth_listener.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "callback_request.h"
#include "errno_text.h"
#include "unique_fd.h"

namespace ormex {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReceiveBytes = 8192;
// Connections waiting for their request at one time; more are refused by
// closing the oldest, so that a flood cannot use up descriptors.
constexpr std::size_t kMaxConnections = 32;

// The listening sockets of one port. Removing it from the registry cancels
// it: the sockets stop listening at once (the port is free again) and a wait
// polling them wakes up; the descriptors close when the last holder lets go.
struct Listener {
  std::vector<UniqueFd> sockets;  // IPv4 first, then IPv6 when it could be opened
  UniqueFd wake;

  void cancel() {
    for (auto& s : sockets) ::shutdown(s.get(), SHUT_RDWR);
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(wake.get(), &one, sizeof one);
  }
};

struct Registry {
  std::mutex mutex;
  std::map<std::uint16_t, std::shared_ptr<Listener>> listeners;
};

Registry& registry() {
  static Registry& r = *new Registry();  // never destroyed: waits may outlive static teardown
  return r;
}

std::shared_ptr<Listener> find(std::uint16_t port) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.listeners.find(port);
  return it == r.listeners.end() ? nullptr : it->second;
}

// Removes the port's entry, or only `expected` when given.
void remove(std::uint16_t port, const Listener* expected = nullptr) {
  std::shared_ptr<Listener> removed;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.listeners.find(port);
    if (it == r.listeners.end() || (expected && it->second.get() != expected)) return;
    removed = std::move(it->second);
    r.listeners.erase(it);
  }
  removed->cancel();
}

// errno on failure.
std::optional<UniqueFd> open_listener(int family, std::uint16_t port) {
  UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  const int on = 1;
  // A sign-in shortly after another finds the port in TIME_WAIT: still free.
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int rc;
  if (family == AF_INET) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } else {
    ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_port = htons(port);
    addr.sin6_addr = in6addr_loopback;
    rc = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  if (rc != 0 || ::listen(fd.get(), 16) != 0) return std::nullopt;
  return fd;
}

void send_html_response(int fd, const std::string& status, const std::string& body) {
  const std::string reply = oauth_reply(status, body);
  std::size_t sent = 0;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
  while (sent < reply.size() && Clock::now() < until) {
    const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // failures are ignored: the outcome of the wait stays the same
    }
  }
  // Closing with unread request bytes would reset the connection and the
  // browser could lose the page: end our side, then drop what has arrived.
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

struct Connection {
  UniqueFd fd;
  Clock::time_point until;
};

}  // namespace

OAuthLimits& oauth_limits() {
  static OAuthLimits limits;
  return limits;
}

std::string oauth_timeout_text(std::uint64_t timeout_secs) {
  return "Sign-in timed out \xE2\x80\x94 the browser didn't return to Ormex within " + std::to_string(timeout_secs / 60) +
         " minutes.";
}

std::string oauth_reply(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string oauth_result_page(bool sign_in_failed) {
  const std::string heading = sign_in_failed ? "Sign-in was not completed" : "\xE2\x9C\x85 Connected to Ormex";
  return "<html><head><meta charset=\"utf-8\"><title>Ormex</title></head>"
         "<body style=\"font-family:system-ui,sans-serif;text-align:center;padding-top:80px\"><h2>" +
         heading + "</h2><p>You can close this tab and return to the Ormex app.</p></body></html>";
}

Result<std::uint16_t> oauth_listen(std::uint16_t port, bool allow_fallback) {
  auto v4 = open_listener(AF_INET, port);
  if (!v4) {
    if (!allow_fallback)
      return fail("Port " + std::to_string(port) +
                  " on this computer is busy, so the sign-in can't complete. Close the app using it and try again.");
    v4 = open_listener(AF_INET, 0);
    if (!v4) return fail(errno_text(errno));
  }
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(v4->get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0) return fail(errno_text(errno));
  const std::uint16_t bound_port = ntohs(bound.sin_port);

  auto listener = std::make_shared<Listener>();
  listener->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!listener->wake) return fail(errno_text(errno));
  listener->sockets.push_back(std::move(*v4));
  if (auto v6 = open_listener(AF_INET6, bound_port)) listener->sockets.push_back(std::move(*v6));

  std::shared_ptr<Listener> replaced;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    replaced = std::exchange(r.listeners[bound_port], listener);
  }
  if (replaced) replaced->cancel();
  return bound_port;
}

void oauth_stop(std::uint16_t port) { remove(port); }

Result<Json> oauth_wait(std::uint16_t port, std::uint64_t timeout_secs) {
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> deadline;
  const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - start).count();
  if (timeout_secs < static_cast<std::uint64_t>(room)) deadline = start + std::chrono::seconds(timeout_secs);

  std::vector<Connection> connections;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) {
      remove(port);
      return fail(oauth_timeout_text(timeout_secs));
    }
    std::shared_ptr<Listener> listener = find(port);
    if (!listener) return fail(std::string("Sign-in was cancelled."));

    // Connections that sent nothing in time are closed without a reply.
    std::erase_if(connections, [&](const Connection& c) { return now >= c.until; });

    std::vector<pollfd> fds;
    fds.push_back({listener->wake.get(), POLLIN, 0});
    for (auto& s : listener->sockets) fds.push_back({s.get(), POLLIN, 0});
    const std::size_t first_connection = fds.size();
    for (auto& c : connections) fds.push_back({c.fd.get(), POLLIN, 0});

    Clock::time_point wake_at = now + std::chrono::seconds(1);
    if (deadline) wake_at = std::min(wake_at, *deadline);
    for (auto& c : connections) wake_at = std::min(wake_at, c.until);
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wake_at - now).count();
    if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait_ms, 0))) <= 0) continue;
    if (fds[0].revents) continue;  // cancelled or replaced: look the port up again

    // Requests first, from the connections polled.
    for (std::size_t i = first_connection; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      Connection& c = connections[i - first_connection];
      char buffer[kReceiveBytes];
      const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      const CallbackRequest request =
          read_callback_request(n > 0 ? std::string_view(buffer, static_cast<std::size_t>(n)) : std::string_view());
      if (request.kind == CallbackRequest::Kind::callback) {
        send_html_response(c.fd.get(), "200 OK", oauth_result_page(request.params.count("error") > 0));
        connections.clear();
        remove(port, listener.get());
        Json params = Json::object();
        for (auto& [name, value] : request.params) params[name] = value;
        return params;
      }
      if (request.kind == CallbackRequest::Kind::other_path) send_html_response(c.fd.get(), "404 Not Found", "Not found");
      c.fd.reset();  // answered, or nothing usable: closed either way
    }
    std::erase_if(connections, [](const Connection& c) { return !c.fd; });

    for (std::size_t i = 1; i < first_connection; ++i) {
      if (!fds[i].revents) continue;
      for (;;) {
        const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        if (connections.size() >= kMaxConnections) connections.erase(connections.begin());
        connections.push_back({UniqueFd(fd), Clock::now() + oauth_limits().receive_timeout});
      }
    }
  }
}

}  // namespace ormex
