#include "stdio_server.h"

#include <errno.h>
#include <unistd.h>

#include <limits>
#include <thread>

#include "line_splitter.h"
#include "timer_service.h"
#include "utf8.h"

namespace ormex {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kStderrTail = 3000;
constexpr std::size_t kStoppedTail = 600;
constexpr std::size_t kMaxDepth = 512;

// Deeply nested input costs far more memory as a JSON value than as text;
// such a line is treated like any other line that is not JSON.
bool nesting_within_limit(std::string_view line) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : line) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

// An answer's id: an integer within the signed 64-bit range, written without
// fraction or exponent.
std::optional<std::uint64_t> answer_id(const Json& message) {
  auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return v;
  }
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    if (v < 0) return std::nullopt;  // no request ever has it
    return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

Result<Json> reply_of(const Json& answer) {
  auto error = answer.find("error");
  if (error != answer.end()) {
    std::int64_t code = -1;
    std::string message = "Unknown error";
    if (error->is_object()) {
      auto c = error->find("code");
      if (c != error->end()) {
        if (c->is_number_unsigned()) {
          const auto v = c->get<std::uint64_t>();
          if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            code = static_cast<std::int64_t>(v);
        } else if (c->is_number_integer()) {
          code = c->get<std::int64_t>();
        }
      }
      auto m = error->find("message");
      if (m != error->end() && m->is_string()) message = m->get<std::string>();
    }
    return fail("rpc:" + std::to_string(code) + ":" + message);
  }
  auto result = answer.find("result");
  if (result == answer.end()) return Json::object();
  return *result;
}

}  // namespace

std::string to_wire(const Json& value) {
  // nlohmann's objects are ordered maps of std::string, which compare bytes.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

StdioServer::StdioServer(SpawnedChild& child, const StdioLimits& limits)
    : limits_(limits),
      pid_(child.process.pid()),
      stdin_(MessageWriter::create(std::move(child.stdin_pipe), limits.write_stall)),
      child_(std::move(child.process)) {}

StdioServer::~StdioServer() = default;

std::shared_ptr<StdioServer> StdioServer::launch(SpawnedChild child, const StdioLimits& limits) {
  auto out = std::move(child.stdout_pipe);
  auto err = std::move(child.stderr_pipe);
  std::shared_ptr<StdioServer> server(new StdioServer(child, limits));
  // Each reader holds a share of the record until its stream ends. Should a
  // thread fail to start, the stream is treated as ended at once.
  try {
    std::thread([server, out = std::move(out)]() mutable { server->read_stdout(std::move(out)); }).detach();
  } catch (const std::system_error&) {
    server->terminate();
    server->finish_output(std::nullopt);
  }
  try {
    std::thread([server, err = std::move(err)]() mutable { server->read_stderr(std::move(err)); }).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(server->stderr_mutex_);
    server->stderr_done_ = true;
  }
  return server;
}

void StdioServer::terminate() {
  std::lock_guard lock(child_mutex_);
  child_.kill_group();
}

std::string StdioServer::stderr_tail() {
  std::lock_guard lock(stderr_mutex_);
  return stderr_tail_;
}

std::string StdioServer::stopped_message() {
  {
    std::lock_guard lock(pending_mutex_);
    if (stop_reason_) return "The local server stopped: " + *stop_reason_;
  }
  std::string tail;
  {
    std::lock_guard lock(stderr_mutex_);
    tail = std::string(utf8::trim(stderr_tail_));
  }
  if (tail.empty()) return "The local server stopped.";
  return "The local server stopped: " + std::string(utf8::tail(tail, kStoppedTail));
}

void StdioServer::request(const std::string& method, const std::optional<Json>& params, std::uint64_t timeout_secs,
                          Reply reply) {
  if (exited_) {
    reply(fail(stopped_message()));
    return;
  }
  const std::uint64_t id = next_id_.fetch_add(1);
  auto pending = std::make_shared<Pending>();
  pending->reply = std::move(reply);
  bool registered = false;
  {
    // Checked under the same lock with which the end of the output fails
    // every pending request, so that none slips in after it and waits in vain.
    std::lock_guard lock(pending_mutex_);
    if (!exited_) registered = pending_.emplace(id, pending).second;
  }
  if (!registered) {
    pending->reply(fail(stopped_message()));
    return;
  }
  Json message = {{"id", id}, {"jsonrpc", "2.0"}, {"method", method}};
  if (params && !params->is_null()) message["params"] = *params;
  stdin_->write(to_wire(message) + "\n", [weak = weak_from_this(), id, timeout_secs](Status status) {
    if (auto self = weak.lock()) self->written(id, timeout_secs, status);
  });
}

std::shared_ptr<StdioServer::Pending> StdioServer::take_pending(std::uint64_t id) {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(pending_mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return nullptr;
    pending = std::move(it->second);
    pending_.erase(it);
  }
  if (pending->timer) TimerService::shared().cancel(pending->timer);
  return pending;
}

void StdioServer::written(std::uint64_t id, std::uint64_t timeout_secs, const Status& status) {
  std::lock_guard lock(pending_mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return;  // answered or failed already
  const Clock::time_point now = Clock::now();
  std::optional<Clock::time_point> deadline;
  if (!status.ok()) {
    it->second->write_failure = status.error();
    deadline = now + limits_.stderr_settle * 2;
  } else {
    // A limit too large to add to the current time waits without a limit.
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
    if (timeout_secs < static_cast<std::uint64_t>(room)) deadline = now + std::chrono::seconds(timeout_secs);
  }
  if (deadline)
    it->second->timer = TimerService::shared().schedule(*deadline, [weak = weak_from_this(), id, timeout_secs] {
      if (auto self = weak.lock()) self->expire(id, timeout_secs);
    });
}

void StdioServer::expire(std::uint64_t id, std::uint64_t timeout_secs) {
  auto pending = take_pending(id);
  if (!pending) return;
  if (pending->write_failure) {
    pending->reply(fail(*pending->write_failure));
    return;
  }
  // A server that leaves a request unanswered is hung or lost track of it; the
  // next request starts a fresh one instead of waiting on this one again. It
  // is given up before the caller hears of the time-out, so that a request
  // sent on hearing it already finds the server given up.
  give_up("it didn't answer a request within " + std::to_string(timeout_secs) +
          (timeout_secs == 1 ? " second." : " seconds."));
  pending->reply(fail(std::string("The local server didn't respond in time.")));
}

void StdioServer::give_up(std::string reason) {
  {
    std::lock_guard lock(pending_mutex_);
    if (!stop_reason_) stop_reason_ = std::move(reason);
    // No new request is taken from here on; those already sent fail with the
    // stop reason when the output ends.
    exited_ = true;
  }
  terminate();
}

void StdioServer::notify(const std::string& method) {
  stdin_->write(to_wire(Json{{"jsonrpc", "2.0"}, {"method", method}}) + "\n");
}

void StdioServer::handle_line(std::string_view line) {
  if (!nesting_within_limit(line)) return;
  const Json message = Json::parse(line, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;

  auto method = message.find("method");
  if (method != message.end() && method->is_string()) {
    auto id = message.find("id");
    if (id == message.end()) return;  // a notification of the server: nothing to do
    const std::string name = method->get<std::string>();
    Json answer;
    if (name == "ping") {
      answer = {{"id", *id}, {"jsonrpc", "2.0"}, {"result", Json::object()}};
    } else {
      answer = {{"error", {{"code", -32601}, {"message", "Ormex does not support " + name}}},
                {"id", *id},
                {"jsonrpc", "2.0"}};
    }
    stdin_->write(to_wire(answer) + "\n");  // a failure is ignored
    return;
  }

  const auto id = answer_id(message);
  if (!id) return;
  if (auto pending = take_pending(*id)) pending->reply(reply_of(message));
}

void StdioServer::read_stdout(UniqueFd pipe) {
  LineSplitter splitter(limits_.max_line);
  std::optional<std::string> reason;
  bool ended_by_line = false;
  auto on_line = [&](std::string_view line) {
    // A line that is not UTF-8 ends the exchange, and with it the server:
    // what it writes next cannot be told apart from what it meant.
    if (!utf8::is_valid(line)) {
      ended_by_line = true;
      reason = "it wrote output that isn't UTF-8.";
      terminate();
      return false;
    }
    handle_line(line);
    return true;
  };
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (auto last = splitter.finish(); last && !ended_by_line) on_line(*last);
      break;
    }
    const auto outcome = splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), on_line);
    if (outcome == LineSplitter::Outcome::stopped) break;
    if (outcome == LineSplitter::Outcome::too_long) {
      reason = "it wrote a line longer than " + std::to_string(limits_.max_line >> 20) + " MiB to its output.";
      terminate();
      break;
    }
  }
  pipe.reset();
  finish_output(std::move(reason));
}

void StdioServer::finish_output(std::optional<std::string> reason) {
  if (!reason) {
    // The error output usually ends with the standard output; give its reader
    // a moment so that the stopped message carries the server's last words.
    std::unique_lock lock(stderr_mutex_);
    stderr_done_cv_.wait_for(lock, limits_.stderr_settle, [this] { return stderr_done_; });
  }
  std::unordered_map<std::uint64_t, std::shared_ptr<Pending>> waiting;
  bool ended_by_host;
  {
    std::lock_guard lock(pending_mutex_);
    if (reason && !stop_reason_) stop_reason_ = std::move(reason);
    ended_by_host = stop_reason_.has_value();
    exited_ = true;
    waiting.swap(pending_);
  }
  if (ended_by_host) {
    // Killed by the host: reap it now rather than leave it listed as a
    // defunct process until its key is started again or stopped.
    std::lock_guard lock(child_mutex_);
    child_.wait();
  }
  const std::string text = stopped_message();
  for (auto& [id, pending] : waiting) {
    if (pending->timer) TimerService::shared().cancel(pending->timer);
    pending->reply(fail(text));
  }
}

void StdioServer::read_stderr(UniqueFd pipe) {
  char buffer[2048];
  for (;;) {
    const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string chunk = utf8::decode_lossy(std::string_view(buffer, static_cast<std::size_t>(n)));
    std::lock_guard lock(stderr_mutex_);
    stderr_tail_ += chunk;
    if (stderr_tail_.size() > kStderrTail) stderr_tail_.erase(0, utf8::ceil_boundary(stderr_tail_, stderr_tail_.size() - kStderrTail));
  }
  pipe.reset();
  {
    std::lock_guard lock(stderr_mutex_);
    stderr_done_ = true;
  }
  stderr_done_cv_.notify_all();
}

}  // namespace ormex
