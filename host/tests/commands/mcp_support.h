#pragma once
// Local MCP servers for the tests: the scripted fixture server and the real
// reference server from npm, each started under a key of its own and stopped
// (with its process gone) when the test ends.
#include <atomic>
#include <string>
#include <vector>

#include "stdio_registry.h"
#include "test_support.h"

namespace ormex::test {

inline std::string fixture_server() { return source_dir() + "/tests/fixtures/mcp/scripted-server.mjs"; }
inline std::string everything_server() { return source_dir() + "/node_modules/.bin/mcp-server-everything"; }

inline std::string unique_key(const std::string& hint = "k") {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info ? info->name() : "test") + ":" + hint + ":" + std::to_string(++counter);
}

inline Json start_args(const std::string& key, const std::string& command, const std::vector<std::string>& args,
                       const Json& env = Json::object(), const Json& cwd = nullptr) {
  return {{"key", key}, {"command", command}, {"args", args}, {"env", env}, {"cwd", cwd}};
}

inline Json request_args(const std::string& key, const std::string& method, const Json& params,
                         std::uint64_t timeout_secs = 30) {
  return {{"key", key}, {"method", method}, {"params", params}, {"timeoutSecs", timeout_secs}};
}

// Stops every server a test started and waits until each process has gone.
class ServerKeeper {
 public:
  ~ServerKeeper() {
    std::vector<pid_t> pids;
    for (const auto& key : keys_) {
      if (auto server = find_stdio_server(key)) pids.push_back(server->pid());
      EXPECT_TRUE(call("mcp_stdio_stop", {{"key", key}}).ok());
    }
    for (pid_t pid : extra_pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids) EXPECT_TRUE(wait_gone(pid)) << "server process " << pid << " left running";
  }

  // Starts the fixture server (through node) under a new key.
  std::string fixture(const std::vector<std::string>& extra_args = {}, const Json& env = Json::object()) {
    std::vector<std::string> args{fixture_server()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    return start("node", args, env);
  }

  std::string start(const std::string& command, const std::vector<std::string>& args, const Json& env = Json::object(),
                    const Json& cwd = nullptr) {
    const std::string key = unique_key();
    auto r = call("mcp_stdio_start", start_args(key, command, args, env, cwd));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    keys_.push_back(key);
    return key;
  }

  void track(const std::string& key) { keys_.push_back(key); }
  void track_pid(pid_t pid) { extra_pids_.push_back(pid); }

 private:
  std::vector<std::string> keys_;
  std::vector<pid_t> extra_pids_;
};

}  // namespace ormex::test
