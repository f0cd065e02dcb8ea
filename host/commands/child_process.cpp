/*
 * Finds a program, builds its environment and starts it with posix_spawn, then returns an owner
 * for the process along with our ends of its pipes. ChildProcess carries a pid and a reaped flag:
 * try_wait and wait set the flag, and once it is set kill_group and the destructor do nothing.
 * Failures to look up or start a program come back as error text in a Result.
 */
#include "child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "errno_text.h"

extern char** environ;

namespace ormex {
namespace {

// Decodes a waitpid status: exit(3) gives 3, death by SIGKILL (signal 9) gives 128 + 9 = 137.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The regular-file test matters because access with X_OK also succeeds on a folder that may be
// entered.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct Pipe {
  UniqueFd read, write;
};

// pipe2 sets close-on-exec as the pipe is created, so a spawn on another thread cannot inherit an
// end and hold back end-of-file.
Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(errno_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace

std::vector<std::string> merged_environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  for (const auto& [name, value] : overrides) {
    std::string entry = name + "=" + value;
    bool replaced = false;
    // Replacing in place keeps one entry per overridden name: A=1 then A=2 appends the first and
    // overwrites it with the second.
    for (auto& existing : env) {
      if (name_of(existing) == name) {
        existing = entry;
        replaced = true;
        break;
      }
    }
    if (!replaced) env.push_back(std::move(entry));
  }
  return env;
}

Result<std::string> find_program(const std::string& name, const std::vector<std::string>& env) {
  if (name.empty()) return fail(errno_text(ENOENT));
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const auto& entry : env) {
    if (entry.rfind("PATH=", 0) == 0) {
      path = entry.substr(5);
      break;
    }
  }
  int error = ENOENT;
  std::size_t start = 0;
  // "<=" lets a trailing colon count as an empty entry: in "/a:" (size 3) the second round starts
  // at 3 and tries the current folder, then start becomes 4 and the loop ends.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry means the current folder.
    std::string candidate = end > start ? path.substr(start, end - start) : std::string(".");
    candidate.append("/").append(name);
    if (is_executable_file(candidate)) return candidate;
    // A file that exists but cannot be run changes only the final error; a later folder can still
    // supply the program.
    if (::access(candidate.c_str(), F_OK) == 0) error = EACCES;
    start = end + 1;
  }
  return fail(errno_text(error));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), reaped_(std::exchange(other.reaped_, false)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The old child moves into a local, whose destructor kills and reaps it at the end of this
    // block.
    ChildProcess old(std::move(*this));
    pid_ = std::exchange(other.pid_, -1);
    reaped_ = std::exchange(other.reaped_, false);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || reaped_) return;
  kill_group();
  // The thread gets a copy of the pid because this object may be gone before waitpid returns.
  const pid_t pid = pid_;
  try {
    // The child is gone in a moment; reaping it must not hold up the caller.
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // no thread to spare: leave a zombie rather than block
  }
}

void ChildProcess::kill_group() {
  // The negated pid addresses the group that POSIX_SPAWN_SETSID made the child lead. Without this
  // test, a pid_ of -1 would signal process 1, and 0 our own group.
  if (pid_ <= 0 || reaped_) return;
  ::kill(-pid_, SIGKILL);
}

std::optional<int> ChildProcess::try_wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;
  // A failed wait also counts as reaped, so no later signal goes to a pid that may no longer be
  // ours.
  reaped_ = true;
  return r < 0 ? -1 : exit_code_of(status);
}

int ChildProcess::wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  return r < 0 ? -1 : exit_code_of(status);
}

UniqueFd ChildProcess::exit_notifier() const {
#ifdef SYS_pidfd_open
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (fd >= 0) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return UniqueFd(fd);
  }
#endif
  // Kernels without pidfds: a thread waits for the end without reaping and
  // closes the write end of a pipe, which makes the read end readable.
  auto pipe = make_pipe();
  if (!pipe) return UniqueFd();
  const pid_t pid = pid_;
  auto write_end = std::make_shared<UniqueFd>(std::move(pipe->write));
  try {
    std::thread([pid, write_end] {
      siginfo_t info{};
      // WNOWAIT leaves the exit status in place for try_wait or wait to collect.
      while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    return UniqueFd();
  }
  return std::move(pipe->read);
}

Result<SpawnedChild> spawn_child(const SpawnSpec& spec) {
  // C strings end at the first NUL, so the rest of such an argument would be lost without notice.
  for (const auto& part : spec.argv)
    if (part.find('\0') != std::string::npos) return fail(std::string("an argument contains a NUL character"));
  for (const auto& part : spec.env)
    if (part.find('\0') != std::string::npos)
      return fail(std::string("an environment variable contains a NUL character"));

  std::optional<Pipe> in;
  if (spec.pipe_stdin) {
    auto p = make_pipe();
    if (!p) return fail(p.error());
    in = std::move(*p);
  }
  auto out = make_pipe();
  if (!out) return fail(out.error());
  auto err = make_pipe();
  if (!err) return fail(err.error());

  FileActions fa;
  if (in) {
    posix_spawn_file_actions_adddup2(&fa.actions, in->read.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  // dup2 leaves the copies at 0, 1 and 2 open across exec, while the close-on-exec originals
  // vanish.
  posix_spawn_file_actions_adddup2(&fa.actions, out->write.get(), 1);
  posix_spawn_file_actions_adddup2(&fa.actions, err->write.get(), 2);
  if (spec.cwd) posix_spawn_file_actions_addchdir_np(&fa.actions, spec.cwd->c_str());

  SpawnAttr sa;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // Ignored signals and the signal mask survive exec, so both are reset here.
  posix_spawnattr_setsigdefault(&sa.attr, &all);
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv, envp;
  // These pointers borrow from spec, which must stay unchanged until posix_spawn returns.
  for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : spec.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, spec.program.c_str(), &fa.actions, &sa.attr, argv.data(), envp.data());
  // posix_spawn returns the error number itself, so errno is not read.
  if (rc != 0) return fail(errno_text(rc));

  SpawnedChild child;
  child.process = ChildProcess(pid);
  // Only our ends move out. The child's ends close on return, without which our reads would never
  // see end-of-file.
  if (in) child.stdin_pipe = std::move(in->write);
  child.stdout_pipe = std::move(out->read);
  child.stderr_pipe = std::move(err->read);
  return child;
}

}  // namespace ormex
