// The dispatcher and the small commands.
#include "host_commands.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace ormex {
namespace {

// These names are what callers send, so renaming a command means changing this list as well.
const char* const kNames[] = {"run_shell",         "machine_id",       "set_keep_awake",  "mcp_stdio_start",
                              "mcp_stdio_request", "mcp_stdio_notify", "mcp_stdio_running", "mcp_stdio_stop",
                              "oauth_listen",      "oauth_wait",       "oauth_stop"};

TEST(HostCommands, RegistersExactlyTheElevenNames) {
  CommandRegistry registry;
  register_host_commands(registry);
  for (const char* name : kNames) EXPECT_NE(registry.find(name), nullptr) << name;
  // Near misses in case, separator, length and a trailing blank: lookup compares the name exactly,
  // without trimming or prefix matching.
  for (const char* name : {"Run_shell", "MACHINE_ID", "run-shell", "mcp_stdio", "oauth_listen "})
    EXPECT_EQ(registry.find(name), nullptr) << name;
}

TEST(HostCommands, NamesDifferingInCaseAreLeftToTheCaller) {
  bool answered = false;
  // False means that the name is not handled here. The reply must then stay uncalled, so that the
  // caller can still give the one answer.
  EXPECT_FALSE(handle_host_command("Machine_Id", {}, Json::object(), [&](Result<Json>) { answered = true; }));
  EXPECT_FALSE(answered);
}

TEST(HostCommands, RegisteredHandlerAnswersThroughReply) {
  CommandRegistry registry;
  register_host_commands(registry);
  // The optional tells "not answered yet" apart from an answer that is an error.
  std::optional<Result<Json>> answer;
  (*registry.find("mcp_stdio_running"))({"main", "ormex://localhost", true}, {{"key", "none"}},
                                         [&](Result<Json> r) { answer.emplace(std::move(r)); });
  ASSERT_TRUE(answer);  // a quick command answers before returning
  // The first star opens the optional, the second the result inside it. An unknown key is answered
  // with false, not with an error.
  EXPECT_EQ(**answer, Json(false));
}

// setenv/unsetenv for one case, restored afterwards.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    if (const char* v = ::getenv(name)) saved_ = v;
  }
  ~EnvGuard() {
    // Unset and empty are different states, so a variable that did not exist before is removed
    // rather than set to an empty text.
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }
  void set(const std::optional<std::string>& value) {
    if (value) ::setenv(name_, value->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(MachineId, EnvironmentDecides) {
  struct Row {
    std::optional<std::string> computername, hostname;
    std::string expected;
  } rows[] = {
      {std::nullopt, std::nullopt, "unknown-host"},
      {"", "host", ""},
      {"PC-1", "host", "PC-1"},
      {std::nullopt, "host", "host"},
      {std::nullopt, "", ""},
      {"bad\xFF", "host", "host"},
      {"bad\xFF", "bad\xFE", "unknown-host"},
  };
  // Declared outside the loop, the guards restore both variables once, also when an ASSERT leaves
  // the test early.
  EnvGuard computername("COMPUTERNAME"), hostname("HOSTNAME");
  for (const auto& row : rows) {
    computername.set(row.computername);
    hostname.set(row.hostname);
    auto r = test::call("machine_id", Json::object());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, Json(row.expected));
  }
}

}  // namespace
}  // namespace ormex
