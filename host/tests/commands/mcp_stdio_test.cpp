// The local MCP server commands against real processes: the scripted fixture
// server for the wire details and the misbehaviours, and the reference server
// from npm for a real MCP session.
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mcp_support.h"
#include "stdio_registry.h"

namespace ormex {
namespace {

using test::call;
using test::call_async;
using test::request_args;
using test::ServerKeeper;

// Builds the params of a `fixture/do` request, the script the fixture server runs through in
// order. The list is copied into an explicit array, so a single step still arrives as an array
// with one element.
Json steps(std::vector<Json> list) {
  Json all = Json::array();
  for (auto& step : list) all.push_back(std::move(step));
  return {{"steps", all}};
}
// A step that makes the server write `text` to its output. Nothing is added to it, so the caller
// supplies the line ending, and leaving it off gives half a line. Tests put `{id}` where the id of
// the running `fixture/do` request belongs, since that is the id the host waits for.
Json out(const std::string& text) { return {{"out", text}}; }

// Asks the fixture for the lines the host has written to it so far. The asking request takes an id
// of its own, but its line is not in the list. On failure the test is marked failed and an empty
// list comes back, so a caller expecting an empty list cannot pass by accident.
std::vector<std::string> received_lines(const std::string& key) {
  auto r = call("mcp_stdio_request", request_args(key, "fixture/received", nullptr));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? (*r)["lines"].get<std::vector<std::string>>() : std::vector<std::string>{};
}

// Follows the order MCP prescribes: `initialize`, then the `notifications/initialized`
// notification, and only then other requests.
TEST(McpStdio, RealServerSession) {
  ServerKeeper servers;
  const std::string key = servers.start(test::everything_server(), {"stdio"});
  EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(true));

  // This is the first request to the new process, so its wait also covers the server's own
  // start-up, hence the longer limit of 180 seconds.
  auto init = call("mcp_stdio_request",
                   request_args(key, "initialize",
                                {{"protocolVersion", "2025-06-18"},
                                 {"capabilities", Json::object()},
                                 {"clientInfo", {{"name", "ormex-test"}, {"version", "1"}}}},
                                180));
  ASSERT_TRUE(init.ok()) << init.error();
  EXPECT_TRUE(init->contains("serverInfo"));
  EXPECT_EQ(*call("mcp_stdio_notify", {{"key", key}, {"method", "notifications/initialized"}}), Json(nullptr));

  auto tools = call("mcp_stdio_request", request_args(key, "tools/list", nullptr));
  ASSERT_TRUE(tools.ok()) << tools.error();
  bool has_echo = false;
  for (const auto& tool : (*tools)["tools"]) has_echo |= tool["name"] == "echo";
  EXPECT_TRUE(has_echo);

  auto echoed = call("mcp_stdio_request",
                     request_args(key, "tools/call", {{"name", "echo"}, {"arguments", {{"message", "grüße"}}}}));
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ((*echoed)["content"][0]["text"], "Echo: grüße");

  // An error answer becomes `rpc:<code>:<message>`. -32601 is JSON-RPC's "method not found". Only
  // the prefix is compared, because the wording after it belongs to the server.
  auto unknown = call("mcp_stdio_request", request_args(key, "no/such/method", nullptr));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().rfind("rpc:-32601:", 0), 0u) << unknown.error();

  // The pid is read before the stop, so the process can still be checked once the key no longer
  // leads to a running server.
  const pid_t pid = find_stdio_server(key)->pid();
  EXPECT_EQ(*call("mcp_stdio_stop", {{"key", key}}), Json(nullptr));
  EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(false));
  EXPECT_TRUE(test::wait_gone(pid));
}

// Pins the exact bytes of each line. Request ids count up from 1 for each process, and a
// notification neither carries an id nor uses one up, so the request after it gets 3.
TEST(McpStdio, WireLinesAreCompactWithSortedMembers) {
  ServerKeeper servers;
  const std::string key = servers.fixture();
  // id 1
  ASSERT_TRUE(call("mcp_stdio_request", request_args(key, "echo", {{"first", true}})).ok());
  // id 2: params with members out of order, nested, and non-ASCII text
  Json params = Json::parse(R"({"b":1,"a":{"z":[{"d":1,"c":2}],"y":"é\u0001\"\\"},"B":null})");
  auto echoed = call("mcp_stdio_request", request_args(key, "echo", params));
  ASSERT_TRUE(echoed.ok());
  EXPECT_EQ((*echoed)["params"], params);
  ASSERT_TRUE(call("mcp_stdio_notify", {{"key", key}, {"method", "notifications/initialized"}}).ok());
  // id 3: params absent
  ASSERT_TRUE(call("mcp_stdio_request", {{"key", key}, {"method", "echo"}, {"timeoutSecs", 30}}).ok());

  const std::vector<std::string> expected = {
      R"({"id":1,"jsonrpc":"2.0","method":"echo","params":{"first":true}})",
      R"({"id":2,"jsonrpc":"2.0","method":"echo","params":{"B":null,"a":{"y":"é\u0001\"\\","z":[{"c":2,"d":1}]},"b":1}})",
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"id":3,"jsonrpc":"2.0","method":"echo"})",
  };
  EXPECT_EQ(received_lines(key), expected);
}

// A line from the server with both a method and an id is a request and must be answered, or the
// server could wait for ever. `ping` gets an empty result and the other methods here get -32601.
// The ids come back with their own type: number, string or null.
TEST(McpStdio, ServerRequestsAreAnsweredByTheHost) {
  ServerKeeper servers;
  const std::string key = servers.fixture();
  auto r = call("mcp_stdio_request",
                request_args(key, "fixture/do",
                             steps({out(R"({"jsonrpc":"2.0","id":7,"method":"ping"})" "\n"),
                                    out(R"({"jsonrpc":"2.0","id":"abc","method":"sampling/createMessage","params":{}})" "\n"),
                                    out(R"({"jsonrpc":"2.0","id":null,"method":"roots/list"})" "\n"),
                                    out(R"({"jsonrpc":"2.0","method":"notifications/progress"})" "\n"),
                                    out(R"({"jsonrpc":"2.0","id":{id},"result":{"done":true}})" "\n")})));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, Json({{"done", true}}));
  const auto lines = received_lines(key);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], R"({"id":7,"jsonrpc":"2.0","result":{}})");
  EXPECT_EQ(lines[2],
            R"({"error":{"code":-32601,"message":"Ormex does not support sampling/createMessage"},"id":"abc","jsonrpc":"2.0"})");
  EXPECT_EQ(lines[3], R"({"error":{"code":-32601,"message":"Ormex does not support roots/list"},"id":null,"jsonrpc":"2.0"})");
}

// One row of the answer table: what the server writes in reply to a single request, and the result
// or failure the caller must get. The name doubles as the test's name, so it has to be unique and
// made of letters, digits and underscores.
struct AnswerCase {
  const char* name;
  std::vector<Json> steps;
  Result<Json> expected;
  // In seconds. Rows whose answer is to be ignored set 1, because they have to sit out the whole
  // limit; the follow-up check also expects "within 1 second" in its text.
  std::uint64_t timeout = 30;
};
// GoogleTest finds this by argument lookup and prints the row's name instead of a dump of the
// struct's bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// The error rows show how a failure text is put together. A code that isn't an integer, such as
// `"42"` or 4.5, turns into -1, and a missing message into "Unknown error". The mere presence of
// `error` decides: `"error":null` beside a valid result is still a failure, `rpc:-1:Unknown
// error`.
std::vector<AnswerCase> answer_cases() {
  const std::string timed_out = "The local server didn't respond in time.";
  // An answer counts only if its id is the same integer as the request's. With id 1, `1.0` and
  // `1e0` have the same value but are not integers in JSON text, and `"1"` is a string.
  // 18446744073709551616 is 2^64, one more than 64 bits hold, and must not wrap round to a small
  // id. Such lines are dropped like garbage, so these requests run into their time limit.
  return {
      {"result_is_answered", {out(R"({"jsonrpc":"2.0","id":{id},"result":{"x":[1,2]}})" "\n")}, Json{{"x", {1, 2}}}},
      {"null_result_stays_null", {out(R"({"jsonrpc":"2.0","id":{id},"result":null})" "\n")}, Json(nullptr)},
      {"no_result_no_error_gives_empty_object", {out(R"({"jsonrpc":"2.0","id":{id}})" "\n")}, Json::object()},
      {"error_with_code_and_message",
       {out(R"({"jsonrpc":"2.0","id":{id},"error":{"code":42,"message":"Invalid params"}})" "\n")},
       fail("rpc:42:Invalid params")},
      {"error_message_keeps_colons_and_line_breaks",
       {out(R"({"jsonrpc":"2.0","id":{id},"error":{"code":-32000,"message":"a:b\nc"}})" "\n")}, fail("rpc:-32000:a:b\nc")},
      {"error_code_string_and_no_message",
       {out(R"({"jsonrpc":"2.0","id":{id},"error":{"code":"42"}})" "\n")}, fail("rpc:-1:Unknown error")},
      {"error_code_with_fraction", {out(R"({"jsonrpc":"2.0","id":{id},"error":{"code":4.5,"message":"m"}})" "\n")},
       fail("rpc:-1:m")},
      {"error_null_beside_a_result",
       {out(R"({"jsonrpc":"2.0","id":{id},"error":null,"result":{}})" "\n")}, fail("rpc:-1:Unknown error")},
      {"garbage_lines_are_skipped",
       {out("not json\n\n[1,2]\n42\n{\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\"}\n{\"unclosed\":\n"),
        out(R"({"jsonrpc":"2.0","id":{id},"result":"ok"})" "\n")},
       Json("ok")},
      {"crlf_line_ending", {out(R"({"jsonrpc":"2.0","id":{id},"result":1})" "\r\n")}, Json(1)},
      {"answer_split_across_writes",
       {out(R"({"jsonrpc":"2.0","id":{id},)"), Json{{"sleepMs", 50}}, out(R"("result":"joined"})" "\n")}, Json("joined")},
      {"deeply_nested_line_is_skipped",
       {out(std::string(100000, '[') + "\n"), out(R"({"jsonrpc":"2.0","id":{id},"result":"after"})" "\n")},
       Json("after")},
      {"id_with_fraction_is_ignored", {out(R"({"jsonrpc":"2.0","id":{id}.0,"result":1})" "\n")}, fail(timed_out), 1},
      {"id_with_exponent_is_ignored", {out(R"({"jsonrpc":"2.0","id":{id}e0,"result":1})" "\n")}, fail(timed_out), 1},
      {"id_as_string_is_ignored", {out(R"({"jsonrpc":"2.0","id":"{id}","result":1})" "\n")}, fail(timed_out), 1},
      {"id_beyond_64_bits_is_ignored",
       {out(R"({"jsonrpc":"2.0","id":18446744073709551616,"result":1})" "\n")}, fail(timed_out), 1},
      {"negative_id_is_ignored", {out(R"({"jsonrpc":"2.0","id":-1,"result":1})" "\n")}, fail(timed_out), 1},
      {"answer_for_another_id_is_ignored", {out(R"({"jsonrpc":"2.0","id":999,"result":1})" "\n")}, fail(timed_out), 1},
  };
}

class McpAnswers : public ::testing::TestWithParam<AnswerCase> {};

// Each row gets a fresh server, so `fixture/do` is its first request and ids such as 999 or -1
// cannot belong to anything pending.
TEST_P(McpAnswers, BecomeResultOrFailure) {
  const AnswerCase& c = GetParam();
  ServerKeeper servers;
  const std::string key = servers.fixture();
  auto r = call("mcp_stdio_request", request_args(key, "fixture/do", {{"steps", c.steps}}, c.timeout));
  // Both sides must agree on success first; the branches below then read the value or the error
  // from both.
  ASSERT_EQ(r.ok(), c.expected.ok()) << (r.ok() ? r->dump() : r.error());
  if (r.ok()) {
    EXPECT_EQ(*r, *c.expected);
  } else {
    EXPECT_EQ(r.error(), c.expected.error());
  }
  // A second request shows what state the row left the connection in: a skipped line or an error
  // answer must not disturb what follows.
  auto after = call("mcp_stdio_request", request_args(key, "echo", {{"n", 1}}));
  if (!r.ok() && r.error() == "The local server didn't respond in time.") {
    // A request left unanswered ends the server; later requests say why.
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error(), "The local server stopped: it didn't answer a request within 1 second.");
    EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(false));
    // An ended server stays registered until it is replaced or stopped, so its pid can still be
    // looked up here.
    EXPECT_TRUE(test::wait_gone(find_stdio_server(key)->pid()));
    return;
  }
  // The exchange goes on after every other case.
  ASSERT_TRUE(after.ok()) << after.error();
}

INSTANTIATE_TEST_SUITE_P(Cases, McpAnswers, ::testing::ValuesIn(answer_cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// When the process exits, every pending request fails at once with the end of its error output;
// the limits of 120 seconds play no part. The exit code 3 does not appear in the message.
TEST(McpStdio, ExitWithRequestsPendingFailsThemWithTheErrorTail) {
  ServerKeeper servers;
  const std::string key = servers.fixture();
  // It makes no difference whether this request is pending at the exit or arrives just after it,
  // as both give the same text.
  auto waiting = call_async("mcp_stdio_request", request_args(key, "fixture/silent", nullptr, 120));
  // 5000 bytes of error output, then the last words, trimmed in the message.
  const std::string last = "fatal: the end\n";
  auto exiting = call_async("mcp_stdio_request",
                            request_args(key, "fixture/do",
                                         steps({Json{{"errRepeat", {"0123456789", 500}}}, Json{{"err", last}},
                                                Json{{"sleepMs", 20}}, Json{{"exit", 3}}}),
                                         120));
  std::string tail_source;
  for (int i = 0; i < 500; ++i) tail_source += "0123456789";
  tail_source += "fatal: the end";
  // The message holds the last 600 bytes of the trimmed error output. Of 5014 bytes, the cut falls
  // at 4414, so the text begins with `456789`, goes on with 58 full runs of digits and ends with
  // the 14 bytes of `fatal: the end`.
  const std::string expected = "The local server stopped: " + tail_source.substr(tail_source.size() - 600);
  for (auto* f : {&waiting, &exiting}) {
    auto r = f->get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), expected);
  }
  auto server = find_stdio_server(key);
  ASSERT_TRUE(server);
  // The server object keeps more than the message shows, but still a bounded amount: 3000 of the
  // 5015 bytes written.
  EXPECT_EQ(server->stderr_tail().size(), 3000u);
  EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(false));
  // Registered but ended: later requests fail at once with the same text.
  auto later = call("mcp_stdio_request", request_args(key, "echo", nullptr));
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), expected);
}

// With nothing on the error output the message ends in a full stop, without a colon and an empty
// tail. An exit with code 0 fails the pending request just the same.
TEST(McpStdio, ExitWithoutErrorOutput) {
  ServerKeeper servers;
  const std::string key = servers.fixture();
  auto r = call("mcp_stdio_request", request_args(key, "fixture/do", steps({Json{{"exit", 0}}})));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The local server stopped.");
}

// What ps would list: the process, or nothing once it has been reaped.
bool process_listed(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

// Polls for up to about a minute (6000 times 10 ms). A process that has exited but has not been
// waited for keeps its `/proc` entry, so success means that the host has reaped it too.
bool wait_unlisted(pid_t pid) {
  for (int i = 0; i < 6000 && process_listed(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !process_listed(pid);
}

// Unlike a line that is merely not JSON, which is skipped, output that isn't UTF-8 ends the
// server. The host's own reason takes the place of the error output tail, and requests that are
// pending or come later get that same reason.
TEST(McpStdio, InvalidUtf8LineEndsTheServerAndSaysWhy) {
  ServerKeeper servers;
  // The start-up banner is not what the owner is told.
  const std::string key = servers.fixture({"--stderr", "scripted server ready\n"});
  const pid_t pid = find_stdio_server(key)->pid();
  auto waiting = call_async("mcp_stdio_request", request_args(key, "fixture/silent", nullptr, 120));
  auto r = call("mcp_stdio_request", request_args(key, "fixture/do", steps({Json{{"outHex", "7b22ff227d0a"}}})));
  const std::string expected = "The local server stopped: it wrote output that isn't UTF-8.";
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), expected);
  EXPECT_EQ(waiting.get().error(), expected);
  EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(false));
  EXPECT_TRUE(wait_unlisted(pid)) << "the server is still listed";
  auto later = call("mcp_stdio_request", request_args(key, "echo", nullptr));
  EXPECT_EQ(later.error(), expected);
}

// Two texts have to be told apart. The request that ran out of time hears that the server didn't
// respond; the others hear that the server was stopped because of it, even one with most of its
// 120 seconds left.
TEST(McpStdio, UnansweredRequestEndsTheServerAndSaysWhy) {
  ServerKeeper servers;
  const std::string key = servers.fixture({"--stderr", "scripted server ready\n"});
  const pid_t pid = find_stdio_server(key)->pid();
  auto other = call_async("mcp_stdio_request", request_args(key, "fixture/silent", nullptr, 120));
  auto r = call("mcp_stdio_request", request_args(key, "fixture/silent", nullptr, 1));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The local server didn't respond in time.");
  const std::string expected = "The local server stopped: it didn't answer a request within 1 second.";
  EXPECT_EQ(other.get().error(), expected);
  EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(false));
  EXPECT_TRUE(wait_unlisted(pid)) << "the server is still listed";
  EXPECT_EQ(call("mcp_stdio_request", request_args(key, "echo", nullptr)).error(), expected);
  // A new start of the key gives a working server again.
  ASSERT_TRUE(call("mcp_stdio_start", test::start_args(key, "node", {test::fixture_server()})).ok());
  EXPECT_TRUE(call("mcp_stdio_request", request_args(key, "echo", nullptr)).ok());
}

// A caller that sends its next request the moment it hears of the time-out,
// and waits for its answer before going on, already finds the server given up.
TEST(McpStdio, ARequestSentOnHearingOfTheTimeOutFindsTheServerGivenUp) {
  ServerKeeper servers;
  const std::string key = servers.fixture();
  auto server = find_stdio_server(key);
  ASSERT_TRUE(server);
  // Held by shared pointers because a callback can outlive the scope that made it: if the inner
  // wait below gives up, the inner request may still be answered later and must find its promise
  // alive.
  auto next = std::make_shared<std::promise<Result<Json>>>();
  // The callback captures this plain pointer. It stays valid because `server` is held until `next`
  // has been fulfilled, after which the callback no longer uses it.
  StdioServer* s = server.get();
  // The callback blocks its own thread until the second request is answered. That works only if
  // the server was marked as stopped before the callback ran, or if the second request can be
  // failed without this thread.
  s->request("fixture/silent", std::nullopt, 1, [s, next](Result<Json> r) {
    EXPECT_EQ(r.error(), "The local server didn't respond in time.");
    auto inner = std::make_shared<std::promise<Result<Json>>>();
    s->request("echo", std::nullopt, 30, [inner](Result<Json> after) { inner->set_value(std::move(after)); });
    auto answer = inner->get_future();
    // Longer than the inner request's own 30 seconds, so it runs out only if the callback isn't
    // called at all. The test then fails on the text "no answer" instead of hanging.
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      next->set_value(fail(std::string("no answer")));
      return;
    }
    next->set_value(answer.get());
  });
  auto after = next->get_future().get();
  ASSERT_FALSE(after.ok());
  EXPECT_EQ(after.error(), "The local server stopped: it didn't answer a request within 1 second.");
}

TEST(McpStdio, OverlongLineEndsTheServer) {
  // The limits are shared by the whole process, so they are lowered just for this start and put
  // back straight after. The 1 MiB expected below therefore also shows that a server keeps the
  // limits it was started with.
  stdio_limits().max_line = std::size_t{1} << 20;
  ServerKeeper servers;
  const std::string key = servers.fixture();
  stdio_limits() = StdioLimits{};
  const pid_t pid = find_stdio_server(key)->pid();
  // Three MiB on one line that never ends.
  auto r = call("mcp_stdio_request",
                request_args(key, "fixture/do", steps({Json{{"outRepeat", {std::string(1024, 'x'), 3072}}}})));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The local server stopped: it wrote a line longer than 1 MiB to its output.");
  EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(false));
  EXPECT_TRUE(test::wait_gone(pid));
}

// A Linux pipe holds 64 KiB by default, so the first notification of about 100,000 bytes already
// fills it. Notifications still return null at once, while a request reports that its line could
// not be written.
TEST(McpStdio, ServerThatNeverReadsCannotBlockWrites) {
  // Set around the start only, as in the test for overlong lines, so that the wait for a stuck
  // write is 300 ms for this server alone.
  stdio_limits().write_stall = std::chrono::milliseconds(300);
  ServerKeeper servers;
  const std::string key = servers.fixture({"--no-read"});
  stdio_limits() = StdioLimits{};
  // Notifications go out without waiting, whatever the pipe holds.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(*call("mcp_stdio_notify", {{"key", key}, {"method", "notifications/" + std::string(100000, 'n')}}),
              Json(nullptr));
  auto r = call("mcp_stdio_request", request_args(key, "echo", {{"big", std::string(1 << 20, 'b')}}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Couldn't write to the local server: it has stopped reading its input.");
  // A half-written line cannot be followed by another one.
  auto again = call("mcp_stdio_request", request_args(key, "echo", nullptr));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), r.error());
}

TEST(McpStdio, WriteToClosedInputFailsWithTheSystemText) {
  ServerKeeper servers;
  const std::string key = servers.fixture();
  // The order of the steps matters: the input is closed before the answer is written, so once the
  // answer is here the next write is sure to meet a closed pipe.
  auto closed = call("mcp_stdio_request", request_args(key, "fixture/do",
                                                       steps({Json{{"closeStdin", true}},
                                                              out(R"({"jsonrpc":"2.0","id":{id},"result":1})" "\n")})));
  ASSERT_TRUE(closed.ok());
  auto r = call("mcp_stdio_request", request_args(key, "echo", nullptr));
  ASSERT_FALSE(r.ok());
  // Writing to a pipe without a reader also raises SIGPIPE, whose default action would end this
  // test process. The error text can only be seen while the host keeps that signal from doing so.
  EXPECT_EQ(r.error(), "Couldn't write to the local server: Broken pipe (os error 32)");
}

// The calls run side by side and may be sent in any order, so ids need not follow `i`. Each echo
// carries its own `n`, which shows up an answer handed to the wrong caller.
TEST(McpStdio, OverlappingRequestsGetTheirOwnAnswers) {
  ServerKeeper servers;
  const std::string key = servers.fixture();
  std::vector<std::future<Result<Json>>> calls;
  for (int i = 0; i < 40; ++i) calls.push_back(call_async("mcp_stdio_request", request_args(key, "echo", {{"n", i}})));
  for (int i = 0; i < 40; ++i) {
    auto r = calls[i].get();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ((*r)["params"]["n"], i);
  }
}

// A command without blanks is run directly, so the system's error is known by the time the start
// returns and is reported there, not by the first request.
TEST(McpStdio, StartFailures) {
  test::TempDir dir;
  const std::string missing = "ormex-no-such-program";
  auto r = call("mcp_stdio_start", test::start_args(test::unique_key(), missing, {}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Couldn't start \"ormex-no-such-program\": No such file or directory (os error 2). Check that it "
                       "is installed.");
  // Not executable.
  const std::string plain = dir.file("plain.txt");
  // The temporary stream is closed at the end of this statement, so the file is complete, and
  // without execute permission, before the start below tries it.
  std::ofstream(plain) << "x";
  auto r2 = call("mcp_stdio_start", test::start_args(test::unique_key(), plain, {}));
  ASSERT_FALSE(r2.ok());
  EXPECT_EQ(r2.error(), "Couldn't start \"" + plain + "\": Permission denied (os error 13). Check that it is installed.");
}

// Only the command text is read by the shell. The separate arguments must reach the program
// untouched: `a b` stays one argument and `$HOME` is not expanded.
TEST(McpStdio, CommandLineWithBlanksGoesThroughTheShell) {
  ServerKeeper servers;
  const std::string key = servers.start("node " + test::fixture_server(), {"a b", "$HOME"});
  auto r = call("mcp_stdio_request", request_args(key, "fixture/process", nullptr));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["argv"], Json({"a b", "$HOME"}));

  // A missing program behind the shell: the start works, the shell's
  // complaint arrives as the stopped message.
  const std::string bad = servers.start("ormex-no-such-program --stdio", {});
  auto failed = call("mcp_stdio_request", request_args(bad, "initialize", nullptr));
  ASSERT_FALSE(failed.ok());
  // Only parts of the text are compared, since the wording of the complaint differs between
  // shells.
  EXPECT_NE(failed.error().find("The local server stopped: "), std::string::npos);
  EXPECT_NE(failed.error().find("not found"), std::string::npos) << failed.error();
}

// Covers values that are easily lost on the way: an empty argument keeps its place, a quote needs
// no escaping by the caller, and a variable set to the empty string arrives as set rather than
// missing.
TEST(McpStdio, ArgumentsEnvironmentAndWorkingFolder) {
  test::TempDir dir;
  ServerKeeper servers;
  const std::string cwd = dir.file("a/b/c");
  const std::string key = servers.start("node", {test::fixture_server(), "one arg", "", "q\"uote"},
                                        {{"ORMEX_X", "x y"}, {"ORMEX_EMPTY", ""}}, cwd);
  auto r = call("mcp_stdio_request", request_args(key, "fixture/process", nullptr));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["argv"], Json({"one arg", "", "q\"uote"}));
  EXPECT_EQ((*r)["cwd"], cwd);
  EXPECT_EQ((*r)["env"], Json({{"ORMEX_X", "x y"}, {"ORMEX_EMPTY", ""}}));
}

// A start on a key in use replaces the old process, and requests still pending on it must fail
// instead of waiting for an answer from the new one.
TEST(McpStdio, RestartOfAKeyStopsTheOldProcessFirst) {
  ServerKeeper servers;
  const std::string key = servers.fixture();
  const pid_t old_pid = find_stdio_server(key)->pid();
  auto waiting = call_async("mcp_stdio_request", request_args(key, "fixture/silent", nullptr, 120));
  // Wait until the request has certainly been written before restarting.
  ASSERT_TRUE(call("mcp_stdio_request", request_args(key, "echo", nullptr)).ok());
  auto restarted = call("mcp_stdio_start", test::start_args(key, "node", {test::fixture_server()}));
  ASSERT_TRUE(restarted.ok()) << restarted.error();
  auto r = waiting.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("The local server stopped", 0), 0u) << r.error();
  EXPECT_TRUE(test::wait_gone(old_pid));
  EXPECT_NE(find_stdio_server(key)->pid(), old_pid);
  // The new process starts counting at 1 again and answers.
  auto lines = received_lines(key);
  // The old process would list the `fixture/silent` and `echo` lines here. An empty list shows
  // that the request went to a process that had received nothing before.
  EXPECT_TRUE(lines.empty());
}

// An ended server needs no stop before its key is started again.
TEST(McpStdio, EndedServerIsReplacedByANewStart) {
  ServerKeeper servers;
  const std::string key = servers.fixture();
  EXPECT_FALSE(call("mcp_stdio_request", request_args(key, "fixture/do", steps({Json{{"exit", 0}}}))).ok());
  EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(false));
  ASSERT_TRUE(call("mcp_stdio_start", test::start_args(key, "node", {test::fixture_server()})).ok());
  EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(true));
  EXPECT_TRUE(call("mcp_stdio_request", request_args(key, "echo", nullptr)).ok());
}

// Each start succeeds for its caller, even if another one replaces its process a moment later, yet
// only the process that is registered at the end may stay alive.
TEST(McpStdio, OverlappingStartsOfOneKeyLeaveOneProcess) {
  test::TempDir dir;
  ServerKeeper servers;
  const std::string key = test::unique_key();
  servers.track(key);
  constexpr int kStarts = 6;
  std::vector<std::future<Result<Json>>> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.push_back(call_async("mcp_stdio_start", test::start_args(key, "node",
                                                                    {test::fixture_server(), "--pidfile",
                                                                     dir.file(std::to_string(i))})));
  for (auto& s : starts) ASSERT_TRUE(s.get().ok());
  // Read only after all the starts have returned; before that, the registered process could still
  // be replaced.
  const pid_t kept = find_stdio_server(key)->pid();
  for (int i = 0; i < kStarts; ++i) {
    // Every process has written its pid by the time it answers a request,
    // which the kept one does below; the others were killed, possibly early.
    auto pid = test::pid_from_file(dir.file(std::to_string(i)));
    // A missing pid file means that the process was killed before it got round to writing it, so
    // there is nothing to wait for.
    if (!pid || *pid == kept) continue;
    servers.track_pid(*pid);
    EXPECT_TRUE(test::wait_gone(*pid)) << "an unregistered server kept running";
  }
  EXPECT_TRUE(call("mcp_stdio_request", request_args(key, "echo", nullptr)).ok());
}

TEST(McpStdio, StopAllServersEndsEveryProcess) {
  std::vector<pid_t> pids;
  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) {
    const std::string key = test::unique_key();
    ASSERT_TRUE(call("mcp_stdio_start", test::start_args(key, "node", {test::fixture_server()})).ok());
    pids.push_back(find_stdio_server(key)->pid());
    keys.push_back(key);
  }
  // Takes no keys and acts on the registry shared by the whole process, so it would also end
  // servers that other code in this process has running.
  stop_all_servers();
  for (const auto& key : keys) EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(false));
  for (pid_t pid : pids) EXPECT_TRUE(test::wait_gone(pid));
  // Starting again afterwards works (the stop only refuses starts under way).
  ServerKeeper servers;
  servers.fixture();
}

// Stop and notify accept a key that isn't registered, so callers need not check first or mind
// stopping twice. Only a request fails, because its caller is waiting for an answer.
TEST(McpStdio, UnknownKeys) {
  const std::string key = test::unique_key();
  EXPECT_EQ(*call("mcp_stdio_running", {{"key", key}}), Json(false));
  EXPECT_EQ(*call("mcp_stdio_stop", {{"key", key}}), Json(nullptr));
  EXPECT_EQ(*call("mcp_stdio_notify", {{"key", key}, {"method", "x"}}), Json(nullptr));
  auto r = call("mcp_stdio_request", request_args(key, "x", nullptr));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The local server isn't running.");
}

// Every message names the argument, the command and the expected type. A missing argument is
// reported like one of the wrong type, and null is no substitute for a string, except for `cwd`,
// where it is allowed.
TEST(McpStdio, ArgumentErrors) {
  const std::string key = test::unique_key();
  struct Row {
    const char* command;
    Json args;
    std::string expected;
  } rows[] = {
      {"mcp_stdio_request", {{"key", key}, {"method", "m"}, {"timeoutSecs", -1}},
       "invalid args `timeoutSecs` for command `mcp_stdio_request`: expected an integer from 0 to 18446744073709551615"},
      {"mcp_stdio_request", {{"key", key}, {"method", "m"}, {"timeoutSecs", 1.5}},
       "invalid args `timeoutSecs` for command `mcp_stdio_request`: expected an integer from 0 to 18446744073709551615"},
      {"mcp_stdio_request", {{"key", key}, {"timeoutSecs", 1}},
       "invalid args `method` for command `mcp_stdio_request`: expected a string"},
      {"mcp_stdio_start", {{"key", key}, {"command", "node"}, {"args", {1}}, {"env", Json::object()}},
       "invalid args `args` for command `mcp_stdio_start`: expected an array of strings"},
      {"mcp_stdio_start", {{"key", key}, {"command", "node"}, {"args", Json::array()}, {"env", {{"A", 1}}}},
       "invalid args `env` for command `mcp_stdio_start`: expected an object of string values"},
      {"mcp_stdio_start",
       {{"key", key}, {"command", "node"}, {"args", Json::array()}, {"env", Json::object()}, {"cwd", 3}},
       "invalid args `cwd` for command `mcp_stdio_start`: expected a string or null"},
      {"mcp_stdio_running", Json::object(), "invalid args `key` for command `mcp_stdio_running`: expected a string"},
      {"mcp_stdio_stop", {{"key", nullptr}}, "invalid args `key` for command `mcp_stdio_stop`: expected a string"},
      {"mcp_stdio_notify", {{"key", key}}, "invalid args `method` for command `mcp_stdio_notify`: expected a string"},
  };
  for (const auto& row : rows) {
    auto r = call(row.command, row.args);
    ASSERT_FALSE(r.ok()) << row.args.dump();
    EXPECT_EQ(r.error(), row.expected);
  }
  // All rows with a valid key use this one, including the three starts, so an empty registry entry
  // shows that arguments are checked before a process is registered.
  EXPECT_FALSE(find_stdio_server(key));
}

}  // namespace
}  // namespace ormex
