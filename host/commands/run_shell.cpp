#include "run_shell.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <thread>

#include "child_process.h"
#include "utf8.h"

namespace ormex {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTimedOut = "\nCommand timed out after 60 seconds and was stopped.";
constexpr std::string_view kTruncated = "\n\xE2\x80\xA6(output truncated)";

// What one output stream printed: its beginning (enough for the capped
// answer) and whether all of it is white space.
class Capture {
 public:
  explicit Capture(std::size_t keep) : keep_(keep) {}
  void add(std::string_view chunk) {
    blank_.add(chunk);
    if (bytes_.size() < keep_) bytes_.append(chunk.substr(0, keep_ - bytes_.size()));
  }
  bool blank() const { return blank_.blank(); }
  std::string text() const { return utf8::decode_lossy(bytes_); }

 private:
  std::size_t keep_;
  std::string bytes_;
  utf8::BlankTracker blank_;
};

int poll_timeout_ms(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Reads and throws away what programs left behind by the command still print,
// so that they neither block on a full pipe nor die of a broken one.
void drain_in_background(std::array<UniqueFd, 2> pipes) {
  try {
    std::thread([pipes = std::move(pipes)]() mutable {
      std::array<pollfd, 2> fds{};
      char buffer[4096];
      for (;;) {
        nfds_t n = 0;
        for (auto& p : pipes)
          if (p) fds[n++] = {p.get(), POLLIN, 0};
        if (n == 0) return;
        if (::poll(fds.data(), n, -1) < 0 && errno != EINTR) return;
        for (nfds_t i = 0; i < n; ++i) {
          if (!fds[i].revents) continue;
          const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
          if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN))
            for (auto& p : pipes)
              if (p.get() == fds[i].fd) p.reset();
        }
      }
    }).detach();
  } catch (const std::system_error&) {
    // no thread: closing the pipes (on return) is the fallback
  }
}

}  // namespace

std::string run_shell(const std::string& command, const std::string& cwd, const EnvPairs& extra_env,
                      const RunShellLimits& limits) {
  for (const auto& [name, value] : extra_env) {
    if (name.empty() || name.find('=') != std::string::npos)
      return "Failed to run command: invalid environment variable name \"" + name + "\"";
  }
  SpawnSpec spec;
  spec.program = "/bin/sh";
  spec.argv = {"sh", "-c", command};
  spec.env = merged_environment(extra_env);
  spec.cwd = cwd;
  auto spawned = spawn_child(spec);
  if (!spawned) return "Failed to run command: " + spawned.error();

  ChildProcess& child = spawned->process;
  std::array<UniqueFd, 2> pipes{std::move(spawned->stdout_pipe), std::move(spawned->stderr_pipe)};
  for (auto& p : pipes) ::fcntl(p.get(), F_SETFL, ::fcntl(p.get(), F_GETFL) | O_NONBLOCK);
  UniqueFd exit_fd = child.exit_notifier();

  // Enough raw bytes that the first output_cap bytes of the decoded text are
  // always among them.
  std::array<Capture, 2> captures{Capture(limits.output_cap + 16), Capture(limits.output_cap + 16)};
  const Clock::time_point deadline = Clock::now() + limits.deadline;
  std::optional<int> exit_code;
  bool timed_out = false;
  std::optional<Clock::time_point> drain_until;
  char buffer[16384];

  auto read_ready = [&](std::size_t i) {
    for (;;) {
      const ssize_t r = ::read(pipes[i].get(), buffer, sizeof buffer);
      if (r > 0) {
        captures[i].add(std::string_view(buffer, static_cast<std::size_t>(r)));
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno == EAGAIN) return;
      pipes[i].reset();  // end of output, or a read error: keep what was read
      return;
    }
  };

  for (;;) {
    if (!pipes[0] && !pipes[1] && exit_code) break;
    const Clock::time_point now = Clock::now();
    if (!exit_code && now >= deadline) {
      // The whole group, so that programs the command started stop too and
      // their hold on the pipes ends with them.
      child.kill_group();
      child.wait();
      exit_code = -1;
      timed_out = true;
      drain_until = Clock::now() + std::chrono::milliseconds(100);
      continue;
    }
    if (drain_until && now >= *drain_until) break;

    std::array<pollfd, 3> fds{};
    std::array<int, 3> role{};
    nfds_t n = 0;
    for (std::size_t i = 0; i < 2; ++i)
      if (pipes[i]) fds[n] = {pipes[i].get(), POLLIN, 0}, role[n++] = static_cast<int>(i);
    if (!exit_code && exit_fd) fds[n] = {exit_fd.get(), POLLIN, 0}, role[n++] = 2;
    Clock::time_point wake = exit_code ? *drain_until : deadline;
    // Without an exit notifier, look at the process every 50 ms.
    if (!exit_code && !exit_fd) wake = std::min(wake, now + std::chrono::milliseconds(50));
    const int ready = ::poll(fds.data(), n, poll_timeout_ms(wake));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t k = 0; ready > 0 && k < n; ++k) {
      if (!fds[k].revents) continue;
      if (role[k] < 2) read_ready(static_cast<std::size_t>(role[k]));
    }
    if (!exit_code) {
      if (auto code = child.try_wait()) {
        exit_code = *code;
        drain_until = Clock::now() + limits.drain;
      }
    }
  }
  // Whatever is already in the pipes still belongs to the answer.
  for (std::size_t i = 0; i < 2; ++i)
    if (pipes[i]) read_ready(i);
  if (pipes[0] || pipes[1]) drain_in_background(std::move(pipes));

  std::string text = captures[0].text();
  const std::string err = captures[1].text();
  if (!err.empty()) {
    if (!text.empty()) text += "\n";
    text += err;
  }
  if (timed_out) {
    text += kTimedOut;
  } else if (captures[0].blank() && captures[1].blank()) {
    text = "(command finished, exit " + std::to_string(exit_code.value_or(-1)) + ")";
  }
  if (text.size() > limits.output_cap) {
    text.resize(utf8::floor_boundary(text, limits.output_cap));
    text += kTruncated;
  }
  return text;
}

}  // namespace ormex
