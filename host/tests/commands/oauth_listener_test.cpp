// The sign-in loopback listener against real HTTP clients on 127.0.0.1 and ::1.
#include "oauth_listener.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oauth_support.h"

namespace ormex {
namespace {

using test::call;
using test::call_async;

// Plays a whole sign-in against the listener: a listen call yields a port, a wait call runs on a
// future, and curl or a raw socket acts as the browser. The wait must be started asynchronously,
// because the client call then blocks the test thread until its reply comes. The future gives the
// query parameters as JSON or an error text, and many tests also compare the bytes the client
// received.
const std::string kCancelled = "Sign-in was cancelled.";

// A listener on a port the system picks, so that tests can run side by side.
std::uint16_t listen_any() {
  auto r = call("oauth_listen", {{"port", 0}, {"allowFallback", false}});
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? r->get<std::uint16_t>() : 0;
}

std::future<Result<Json>> wait_async(std::uint16_t port, std::uint64_t timeout = 60) {
  return call_async("oauth_wait", {{"port", port}, {"timeoutSecs", timeout}});
}

// Frees the port even when a failed ASSERT returns early. It often runs after the wait has already
// closed the listener, so a stop without a listener has to be harmless.
struct Stopper {
  std::uint16_t port;
  ~Stopper() { oauth_stop(port); }
};

// `query` is glued straight onto /callback, so it brings its own question mark and may even
// continue the path. The dots row asks for /callback/../../callback: the first .. leads to the
// root, the second stays there, and the result is /callback.
struct CallbackCase {
  const char* name;
  std::string query;
  Json params;
};
void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }

class OAuthCallbacks : public ::testing::TestWithParam<CallbackCase> {};

TEST_P(OAuthCallbacks, AnswerTheQueryAndThePage) {
  const CallbackCase& c = GetParam();
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  auto waiting = wait_async(port);
  const auto response = test::curl("http://127.0.0.1:" + std::to_string(port) + "/callback" + c.query);
  auto r = waiting.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, c.params);
  EXPECT_EQ(response.exit_code, 0);
  // The page depends on whether an error key exists, not on its value: ?error gives an empty
  // string and still the failure page.
  EXPECT_EQ(response.output, oauth_reply("200 OK", oauth_result_page(c.params.contains("error"))));
}

// A raw + turns into a blank while %2B gives a real plus; %FF is not valid UTF-8 and becomes the
// three-byte replacement character; %zz is no escape and stays as typed. Empty pieces between
// ampersands vanish, yet =v is kept under an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, OAuthCallbacks,
    ::testing::ValuesIn(std::vector<CallbackCase>{
        {"code_and_state", "?code=abc&state=xyz", {{"code", "abc"}, {"state", "xyz"}}},
        {"error_with_plus_as_blank", "?error=access_denied&error_description=User+denied",
         {{"error", "access_denied"}, {"error_description", "User denied"}}},
        {"error_without_value_still_fails_the_page", "?error", {{"error", ""}}},
        {"last_value_wins", "?a=1&a=2", {{"a", "2"}}},
        {"percent_escapes_and_utf8", "?q=%C3%A9%20%2B%26&bad=%FF&raw=%zz", {{"q", "é +&"}, {"bad", "\xEF\xBF\xBD"}, {"raw", "%zz"}}},
        {"empty_pieces_and_bare_names", "?&&x=1&&=v&flag&", {{"x", "1"}, {"", "v"}, {"flag", ""}}},
        {"value_keeps_later_equals", "?iss=https://a.example/?x=1", {{"iss", "https://a.example/?x=1"}}},
        {"no_query", "", Json::object()},
        {"dot_segments_resolve_to_callback", "/../../callback?code=dots", {{"code", "dots"}}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

TEST(OAuthListener, ServesIpv6AndReleasesThePortAfterwards) {
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  auto waiting = wait_async(port);
  const auto response = test::curl("http://[::1]:" + std::to_string(port) + "/callback?code=six");
  auto r = waiting.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, Json({{"code", "six"}}));
  EXPECT_EQ(response.output, oauth_reply("200 OK", oauth_result_page(false)));
  // Nothing listens any more, on either address.
  EXPECT_FALSE(test::connect_to(AF_INET, port));
  // The request came over ::1 only, so probing both families shows that the unused IPv4 side was
  // closed too.
  EXPECT_FALSE(test::connect_to(AF_INET6, port));
  // And a second sign-in on the same port right away is not "busy".
  auto again = call("oauth_listen", {{"port", port}, {"allowFallback", false}});
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, Json(port));
}

TEST(OAuthListener, OtherPathsGet404AndTheWaitGoesOn) {
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  auto waiting = wait_async(port);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // The match is exact: another case, a trailing slash or a suffix makes a different path. Each
  // request carries a code, so a loose match would end the wait with "no" instead of "yes".
  for (const char* path : {"/favicon.ico", "/callback/", "/Callback", "/callback.html", "/"}) {
    const auto response = test::curl(base + path + "?code=no");
    EXPECT_EQ(response.output, oauth_reply("404 Not Found", "Not found")) << path;
  }
  EXPECT_EQ(test::curl(base + "/callback?code=yes").exit_code, 0);
  auto r = waiting.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, Json({{"code", "yes"}}));
}

TEST(OAuthListener, UnusableConnectionsAreClosedWithoutReply) {
  // The limits are shared by the whole process, so the defaults must come back for later tests.
  // Declared before the Stopper, this object is destroyed after it, once the listener has been
  // stopped.
  struct ShortReceive {
    ShortReceive() { oauth_limits().receive_timeout = std::chrono::milliseconds(300); }
    ~ShortReceive() { oauth_limits() = OAuthLimits{}; }
  } short_receive;
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  auto waiting = wait_async(port);
  for (const std::string garbage : {"\r\n", "GET\r\n", "\x01\x02\x03", "GET :99999/callback?code=x HTTP/1.1\r\n\r\n",
                                    "GET :abc/callback HTTP/1.1\r\n\r\n", "GET @/callback HTTP/1.1\r\n\r\n"}) {
    auto fd = test::connect_to(AF_INET, port);
    ASSERT_TRUE(fd);
    test::send_all(fd.get(), garbage);
    // Empty means the peer closed without sending a byte. A connection left open would give
    // "<still open>" after 10 seconds, far beyond the 300 ms receive limit.
    EXPECT_EQ(test::read_until_closed(fd.get()), "") << garbage;
  }
  // Shut down at once: zero bytes.
  {
    auto fd = test::connect_to(AF_INET6, port);
    ASSERT_TRUE(fd);
    ::shutdown(fd.get(), SHUT_WR);
    EXPECT_EQ(test::read_until_closed(fd.get()), "");
  }
  // Idle: closed when the receive time runs out, without a reply.
  auto idle = test::connect_to(AF_INET, port);
  ASSERT_TRUE(idle);
  EXPECT_EQ(test::read_until_closed(idle.get()), "");
  EXPECT_EQ(test::curl("http://127.0.0.1:" + std::to_string(port) + "/callback?code=ok").exit_code, 0);
  auto r = waiting.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, Json({{"code", "ok"}}));
}

TEST(OAuthListener, IdleConnectionDoesNotHoldUpTheBrowser) {
  // Browsers open spare connections that send nothing; the real request on
  // another connection is answered while they sit there.
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  auto waiting = wait_async(port);
  // Connecting before curl puts the silent connection first in line, so a listener that served
  // strictly one at a time would be stuck on it.
  auto idle = test::connect_to(AF_INET, port);
  ASSERT_TRUE(idle);
  EXPECT_EQ(test::curl("http://127.0.0.1:" + std::to_string(port) + "/callback?code=c").exit_code, 0);
  auto r = waiting.get();
  ASSERT_TRUE(r.ok()) << r.error();
  // The spare connection is closed with the listener, without a reply.
  EXPECT_EQ(test::read_until_closed(idle.get()), "");
}

TEST(OAuthListener, FirstLineLongerThanOneReceiveIsCut) {
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  auto waiting = wait_async(port);
  auto fd = test::connect_to(AF_INET, port);
  ASSERT_TRUE(fd);
  const std::string head = "GET /callback?code=";
  // The request is 9041 bytes long, which leaves 849 unread after a receive of 8192. Closing a TCP
  // socket with unread input can cause a reset that destroys a reply in flight, hence the check of
  // the page at the end.
  test::send_all(fd.get(), head + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n");
  auto r = waiting.get();
  ASSERT_TRUE(r.ok()) << r.error();
  // The head takes 19 bytes, so 8192 - 19 = 8173 of the 9000 letters survive. The cut also loses
  // the HTTP version, and the request is still accepted.
  EXPECT_EQ((*r)["code"], std::string(8192 - head.size(), 'a'));
  // The page still arrives whole although the rest of the request was unread.
  EXPECT_EQ(test::read_until_closed(fd.get()), oauth_reply("200 OK", oauth_result_page(false)));
}

TEST(OAuthListener, BusyPortAndFallback) {
  // `foreign` is not used again, but it owns the socket and so keeps the port taken until the test
  // ends.
  auto [foreign, port] = test::foreign_listener();
  auto busy = call("oauth_listen", {{"port", port}, {"allowFallback", false}});
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error(), "Port " + std::to_string(port) +
                              " on this computer is busy, so the sign-in can't complete. Close the app using it and "
                              "try again.");
  auto fallback = call("oauth_listen", {{"port", port}, {"allowFallback", true}});
  ASSERT_TRUE(fallback.ok()) << fallback.error();
  const auto other = fallback->get<std::uint16_t>();
  Stopper stop{other};
  EXPECT_NE(other, port);
  auto waiting = wait_async(other);
  EXPECT_EQ(test::curl("http://localhost:" + std::to_string(other) + "/callback?code=fb").exit_code, 0);
  auto r = waiting.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, Json({{"code", "fb"}}));
}

TEST(OAuthListener, SecondListenOnAListeningPortIsBusy) {
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  auto again = call("oauth_listen", {{"port", port}, {"allowFallback", false}});
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().find("is busy"), std::string::npos);
}

TEST(OAuthListener, StopCancelsTheWaitAndFreesThePort) {
  const std::uint16_t port = listen_any();
  // The stop has to end this wait long before its 300 seconds; get() has no time limit of its own.
  auto waiting = wait_async(port, 300);
  // Let the wait start polling before the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(*call("oauth_stop", {{"port", port}}), Json(nullptr));
  auto r = waiting.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kCancelled);
  auto relisten = call("oauth_listen", {{"port", port}, {"allowFallback", false}});
  ASSERT_TRUE(relisten.ok()) << relisten.error();
  oauth_stop(port);
}

TEST(OAuthListener, WaitWithoutListenerIsCancelled) {
  auto [foreign, port] = test::foreign_listener();
  // Something does listen on this port, but it is not a sign-in listener. A wait that ran on would
  // trip the 200-second guard in `call` and give another text.
  auto r = call("oauth_wait", {{"port", port}, {"timeoutSecs", 300}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kCancelled);
  EXPECT_EQ(*call("oauth_stop", {{"port", port}}), Json(nullptr));
}

TEST(OAuthListener, TimeOutClosesTheListener) {
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  auto r = call("oauth_wait", {{"port", port}, {"timeoutSecs", 1}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Sign-in timed out \xE2\x80\x94 the browser didn't return to Ormex within 0 minutes.");
  // The Stopper has not run yet, so it was the time-out that closed the port.
  EXPECT_FALSE(test::connect_to(AF_INET, port));
}

TEST(OAuthListener, TimeOutTextCountsWholeMinutes) {
  // Seconds are divided by 60 and the remainder is dropped: 59 gives 0 and 599 gives 9.
  const std::pair<std::uint64_t, const char*> rows[] = {{0, "0"}, {59, "0"}, {60, "1"}, {300, "5"}, {599, "9"}};
  for (const auto& [secs, minutes] : rows)
    EXPECT_EQ(oauth_timeout_text(secs),
              std::string("Sign-in timed out \xE2\x80\x94 the browser didn't return to Ormex within ") + minutes +
                  " minutes.");
}

TEST(OAuthListener, TwoWaitsOnOnePortCompete) {
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  auto first = wait_async(port);
  auto second = wait_async(port);
  EXPECT_EQ(test::curl("http://127.0.0.1:" + std::to_string(port) + "/callback?code=one").exit_code, 0);
  auto a = first.get(), b = second.get();
  // Exactly one wait gets the callback. Which one depends on scheduling, so the loser is picked by
  // its result.
  EXPECT_NE(a.ok(), b.ok());
  const auto& lost = a.ok() ? b : a;
  EXPECT_EQ(lost.error(), kCancelled);
}

TEST(OAuthListener, ChildProcessesDoNotInheritTheSockets) {
  const std::uint16_t port = listen_any();
  Stopper stop{port};
  test::TempDir dir;
  // ls lists its own descriptors, inherited through the shell while the listener is open. Output
  // pipes show as pipe, not socket, so grep prints 0, and its exit code 1 for no match stays out
  // of the answer.
  auto r = call("run_shell", {{"command", "ls -l /proc/self/fd/ | grep -c socket"}, {"cwd", dir.path()},
                              {"extraEnv", Json::array()}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, Json("0\n"));
}

TEST(OAuthListener, ArgumentErrorsBindNothing) {
  // 70000 does not fit in 16 bits, and allowing a fallback does not rescue it.
  auto r = call("oauth_listen", {{"port", 70000}, {"allowFallback", true}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid args `port` for command `oauth_listen`: expected an integer from 0 to 65535");
  auto w = call("oauth_wait", {{"port", 1}, {"timeoutSecs", -5}});
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error(),
            "invalid args `timeoutSecs` for command `oauth_wait`: expected an integer from 0 to 18446744073709551615");
  auto s = call("oauth_stop", {{"port", "1"}});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "invalid args `port` for command `oauth_stop`: expected an integer from 0 to 65535");
}

}  // namespace
}  // namespace ormex
