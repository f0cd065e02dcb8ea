// Sequential tools/call echo requests to one local MCP server through the
// mcp_stdio_* host commands, called from C++ the way the bridge calls them
// (each request runs on a pool thread and answers through Reply).
//
//   bench_mcp_stdio <path of mcp-server-everything> <calls> <rounds>
//
// Before each round it reads a line from standard input: "host" runs the
// round through the host commands, the caller waiting for each answer on its
// own thread (as the bridge's main thread receives it); "chain" sends each
// next request from the previous one's Reply, on the thread that delivers the
// answer (as an event loop would, and as the SDK's client does in Node);
// "bare" runs it through the least a client can do (one blocking write and one blocking read of a line per call, on a
// server of its own), which shows how much of a call is the server's own time.
// Prints one JSON line per round: {"variant":"host","calls":N,"us_per_call":X}.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "child_process.h"
#include "host_commands.h"

using ormex::Json;
using ormex::Result;

namespace {

Result<Json> call(const std::string& name, const Json& args) {
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto future = promise->get_future();
  ormex::handle_host_command(name, {"main", "ormex://localhost", true}, args,
                             [promise](Result<Json> r) { promise->set_value(std::move(r)); });
  return future.get();
}

bool check(const Result<Json>& r, const char* what) {
  if (r.ok()) return true;
  std::fprintf(stderr, "%s failed: %s\n", what, r.error().c_str());
  return false;
}

// The least a client can do: no threads, no JSON parsing of the answer.
class BareClient {
 public:
  explicit BareClient(const std::string& server) {
    ormex::SpawnSpec spec;
    spec.program = server;
    spec.argv = {server, "stdio"};
    spec.env = ormex::merged_environment({});
    spec.pipe_stdin = true;
    auto child = ormex::spawn_child(spec);
    if (!child) std::exit(1);
    child_ = std::move(*child);
    call(R"({"id":0,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"bench","version":"1"},"protocolVersion":"2025-06-18"}})");
    write_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }

  void call(const std::string& line) {
    write_line(line);
    // Read up to the answer's line break (the server writes nothing else here).
    for (;;) {
      const std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        buffer_.erase(0, nl + 1);
        return;
      }
      char chunk[8192];
      const ssize_t n = ::read(child_.stdout_pipe.get(), chunk, sizeof chunk);
      if (n <= 0) std::exit(1);
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  void write_line(const std::string& line) {
    const std::string data = line + "\n";
    if (::write(child_.stdin_pipe.get(), data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::exit(1);
  }

  ormex::SpawnedChild child_;
  std::string buffer_;
};

// Sends request `left` from the Reply of the one before; `done` when all have answered.
void chain(const std::string& key, int left, std::shared_ptr<std::promise<bool>> done) {
  if (left == 0) {
    done->set_value(true);
    return;
  }
  const Json params = {{"name", "echo"}, {"arguments", {{"message", "hello " + std::to_string(left)}}}};
  ormex::handle_host_command("mcp_stdio_request", {"main", "ormex://localhost", true},
                             {{"key", key}, {"method", "tools/call"}, {"params", params}, {"timeoutSecs", 60}},
                             [key, left, done](Result<Json> r) {
                               if (!check(r, "tools/call")) return done->set_value(false);
                               chain(key, left - 1, done);
                             });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <mcp-server-everything> <calls> <rounds>\n", argv[0]);
    return 2;
  }
  const std::string server = argv[1];
  const int calls = std::stoi(argv[2]);
  const int rounds = std::stoi(argv[3]);
  const std::string key = "bench:mcp-stdio";

  if (!check(call("mcp_stdio_start", {{"key", key}, {"command", server}, {"args", {"stdio"}}, {"env", Json::object()}}),
             "start"))
    return 1;
  const Json init = {{"protocolVersion", "2025-06-18"},
                     {"capabilities", Json::object()},
                     {"clientInfo", {{"name", "bench"}, {"version", "1"}}}};
  if (!check(call("mcp_stdio_request", {{"key", key}, {"method", "initialize"}, {"params", init}, {"timeoutSecs", 60}}),
             "initialize"))
    return 1;
  (void)call("mcp_stdio_notify", {{"key", key}, {"method", "notifications/initialized"}});

  BareClient bare(server);

  for (int round = 0; round < rounds; ++round) {
    char variant[16];
    if (!std::fgets(variant, sizeof variant, stdin)) break;
    const std::string name = std::string(variant).substr(0, std::string(variant).find_first_of("\r\n"));
    const bool host = name == "host";
    const auto start = std::chrono::steady_clock::now();
    if (name == "chain") {
      auto done = std::make_shared<std::promise<bool>>();
      auto finished = done->get_future();
      chain(key, calls, done);
      if (!finished.get()) return 1;
    }
    for (int i = 0; i < calls && name != "chain"; ++i) {
      const std::string message = "hello " + std::to_string(i);
      if (host) {
        const Json params = {{"name", "echo"}, {"arguments", {{"message", message}}}};
        auto r =
            call("mcp_stdio_request", {{"key", key}, {"method", "tools/call"}, {"params", params}, {"timeoutSecs", 60}});
        if (!check(r, "tools/call")) return 1;
      } else {
        bare.call(R"({"id":)" + std::to_string(i + 1) +
                  R"(,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"message":")" + message +
                  R"("},"name":"echo"}})");
      }
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"variant\":\"%s\",\"calls\":%d,\"us_per_call\":%.2f}\n", name.c_str(), calls, us / calls);
    std::fflush(stdout);
  }
  ormex::stop_all_servers();
  return 0;
}
