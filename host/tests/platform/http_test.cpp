// HTTP through libcurl against real loopback servers: the head first and the
// body in pieces, cancellation before the head and during the body, failure
// texts of refused connections and of TLS, and a 100 MB body held in bounded
// memory.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <future>
#include <thread>

#include "base64.h"
#include "http_engine.h"
#include "core_services.h"
#include "test_support.h"

namespace ormex {
namespace {

using namespace std::chrono_literals;
using test::call;
using test::LoopbackServer;

// Binding to port 0 makes the kernel pick an unused port, and getsockname reads back which one.
// The socket is closed again before returning, so nothing listens on the port: that suits both a
// test that wants a refused connection and a server about to be started there.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// One chunk of HTTP chunked encoding: the length in hex, CRLF, the data, CRLF. The 11 bytes of
// "data: one\n\n" get the size line "b". Empty data gives "0\r\n\r\n", which is the mark that ends
// a chunked body.
std::string chunk(const std::string& data) {
  char size[32];
  snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

// Drives the http.* commands through a registry built anew for each test, against a loopback
// server of the test's own. Members are destroyed in reverse order of declaration, so the registry
// goes before the server its requests talk to, and the temporary folder goes last.
class HttpService : public ::testing::Test {
 protected:
  void SetUp() override {
    window_closed = platform::register_core_services(
        registry, std::make_shared<platform::PlatformState>(test::folders_under(root.path()),
                                                            platform::settings_or_embedded(nullptr), nullptr));

    // The length 9 counts bytes, not characters: "hello " is 6 and the check mark is 3 in UTF-8.
    // The repeated Set-Cookie is there to show that equal header names are not merged.
    server.route("/hello", [](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
      c.send(test::http_head(200, "text/plain; charset=utf-8", 9, {"X-Test: yes", "Set-Cookie: a=1", "Set-Cookie: b=2"}) +
             "hello ✓");
    });
    // Sends back as JSON what reached the server, so a test can compare it in one go. Header names
    // are looked up in lower case, and a missing header reads as "". The expect field shows
    // whether libcurl added an Expect header by itself, which it does for large uploads unless
    // told not to.
    server.route("/echo", [](const test::HttpRequestSeen& r, LoopbackServer::Conn& c) {
      Json j = {{"method", r.method}, {"body", r.body}, {"custom", r.headers.count("x-custom") ? r.headers.at("x-custom") : ""},
                {"contentType", r.headers.count("content-type") ? r.headers.at("content-type") : ""},
                {"expect", r.headers.count("expect") > 0}};
      std::string body = j.dump();
      c.send(test::http_head(200, "application/json", static_cast<long long>(body.size())) + body);
    });
    server.route("/redirect", [this](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
      c.send(test::http_head(302, "", 0, {"Location: " + server.url("/hello")}));
    });
    // The first event goes out at once and the second only after the test releases "pieces". A
    // test that uses this route without draining it should still release the name, so the handler
    // does not stay waiting.
    server.route("/pieces", [this](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
      c.send(test::http_head(200, "text/event-stream", -1) + chunk("data: one\n\n"));
      server.wait_release("pieces");
      c.send(chunk("data: two\n\n") + chunk(""));
    });
    // Never sends a head, so a request to this route can end only by being cancelled or failing.
    server.route("/hang", [](const test::HttpRequestSeen&, LoopbackServer::Conn& c) { c.wait_closed(); });
    server.route("/endless", [](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
      c.send(test::http_head(200, "application/octet-stream", -1));
      // Blocks of 64 KiB without end; the loop stops when send fails because the client has gone.
      std::string block(64 << 10, 'x');
      while (c.send(chunk(block))) std::this_thread::sleep_for(1ms);
    });
  }

  // Runs an operation as the main window unless another context is given. Request ids count per
  // window, so reading or cancelling needs the same context as the fetch.
  Result<Json> http(const std::string& op, Json args, const CallContext& ctx = test::main_window()) {
    return call(registry, "http." + op, args, ctx);
  }

  // The whole body: what came with the head, then the rest piece by piece.
  std::string body_of(const Json& head, const std::string& rid) {
    // The head's answer already carries the first bytes in base64. When it also says done, no read
    // may follow, because a finished request is forgotten and read_body on it fails.
    std::string first = platform::base64_decode(head.at("body").get<std::string>()).value();
    if (head.at("done").get<bool>()) return first;
    return first + read_all(rid);
  }

  // Reads until the piece marked done, whose own chunk is not looked at. A failed read is recorded
  // as a test failure and ends the loop with what came so far. Only for bodies that end: on
  // /endless this would not return.
  std::string read_all(const std::string& rid, std::vector<size_t>* sizes = nullptr) {
    std::string body;
    for (;;) {
      auto piece = http("read_body", {{"rid", rid}});
      EXPECT_TRUE(piece.ok()) << (piece ? "" : piece.error());
      if (!piece) return body;
      if (piece->at("done").get<bool>()) return body;
      std::string bytes = platform::base64_decode(piece->at("chunk").get<std::string>()).value();
      if (sizes) sizes->push_back(bytes.size());
      body += bytes;
    }
  }

  test::TempDir root;
  LoopbackServer server;
  CommandRegistry registry;
  std::function<void(const std::string&)> window_closed;
};

// Covers an answer small enough to arrive whole with its head. The body check makes no read_body
// call when done is set, so the last line is the first read of the finished id and must fail.
TEST_F(HttpService, AnswersWithTheHeadThenTheBody) {
  auto head = http("fetch", {{"rid", "r1"}, {"url", server.url("/hello")}});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->at("status"), 200);
  EXPECT_EQ(head->at("statusText"), "OK");
  EXPECT_EQ(head->at("url"), server.url("/hello"));
  // Headers come as an array of name and value pairs, which lets both Set-Cookie lines survive; an
  // object keyed by name would keep only one.
  int cookies = 0;
  bool custom = false;
  for (const auto& h : head->at("headers")) {
    if (h[0] == "Set-Cookie") ++cookies;
    if (h[0] == "X-Test" && h[1] == "yes") custom = true;
  }
  EXPECT_EQ(cookies, 2);
  EXPECT_TRUE(custom);
  EXPECT_EQ(body_of(head.value(), "r1"), "hello ✓");
  EXPECT_TRUE(head->at("done").get<bool>()) << "a small answer comes whole with its head";
  EXPECT_FALSE(http("read_body", {{"rid", "r1"}}).ok()) << "a finished request is forgotten";
}

TEST_F(HttpService, SendsMethodHeadersAndBody) {
  auto head = http("fetch", {{"rid", "e1"}, {"url", server.url("/echo")}, {"method", "POST"},
                             {"headers", Json::array({Json::array({"Content-Type", "application/json"}), Json::array({"X-Custom", "abc"})})},
                             {"body", R"({"q":"✓"})"}});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(Json::parse(body_of(head.value(), "e1")),
            (Json{{"method", "POST"}, {"body", R"({"q":"✓"})"}, {"custom", "abc"}, {"contentType", "application/json"}, {"expect", false}}));

  // 3 MiB is large enough for libcurl's own habit of sending "Expect: 100-continue" to show. The
  // body goes in as bodyBase64, the form for bytes that need not be text, and the echoed length
  // proves it arrived whole.
  std::string big(3 << 20, 'b');
  auto put = http("fetch", {{"rid", "e2"}, {"url", server.url("/echo")}, {"method", "PUT"},
                            {"bodyBase64", platform::base64_encode(big)}});
  ASSERT_TRUE(put);
  auto echoed = Json::parse(body_of(put.value(), "e2"));
  EXPECT_EQ(echoed["method"], "PUT");
  EXPECT_EQ(echoed["body"].get<std::string>().size(), big.size());
  EXPECT_EQ(echoed["contentType"], "") << "no form type the caller did not ask for";
  EXPECT_EQ(echoed["expect"], false);

  // Sent as it stands, the CRLF inside the value would put a second header line, "X-B: 2", on the
  // wire. The fetch must fail instead of passing it on or silently trimming it.
  auto injected = http("fetch", {{"rid", "e3"}, {"url", server.url("/echo")}, {"headers", Json::array({Json::array({"X-A", "1\r\nX-B: 2"})})}});
  ASSERT_FALSE(injected.ok());
  EXPECT_NE(injected.error().find("not a valid HTTP header"), std::string::npos);
}

TEST_F(HttpService, RefusesAMethodThatIsNotAToken) {
  // Counts requests that get as far as the server. The handler runs outside the test's own thread,
  // hence the atomic, and shares ownership so the counter lives as long as the route does.
  auto reached = std::make_shared<std::atomic<int>>(0);
  server.route("/count", [reached](const test::HttpRequestSeen&, test::LoopbackServer::Conn& c) {
    ++*reached;
    c.send(test::http_head(200, "text/plain", 0));
  });
  // Each entry breaks the token rule in its own way: a whole smuggled request, line ends, a space,
  // a leading tab, a control character, parentheses. In "G\x01T" the hex escape ends before the T,
  // as T is no hex digit.
  const char* methods[] = {"GET /x HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", "POST\n", "GE T", "\tGET", "GET\r", "G\x01T", "(GET)"};
  int n = 0;
  for (const char* method : methods) {
    std::string rid = "m";
    rid += std::to_string(n++);
    auto r = http("fetch", {{"rid", rid}, {"url", server.url("/count")}, {"method", method}});
    ASSERT_FALSE(r.ok()) << method;
    // The text quotes the method unchanged, control characters included, so the comparison is
    // exact.
    EXPECT_EQ(r.error(), std::string("The method \"") + method + "\" is not a valid HTTP method.");
  }
  // The counterpart: letters, digits, '-', '.' and '~' are all token characters, so an unknown
  // verb made of them must go through. This is the one request the counter may see.
  auto custom = http("fetch", {{"rid", "m-ok"}, {"url", server.url("/count")}, {"method", "X-Custom.Verb~1"}});
  ASSERT_TRUE(custom) << custom.error();
  EXPECT_EQ(body_of(custom.value(), "m-ok"), "");
  EXPECT_EQ(reached->load(), 1) << "only the valid method reached the server";
}

// The caller sees only the end of the chain: the final status instead of 302, and the final
// address in url, not the one asked for.
TEST_F(HttpService, FollowsRedirects) {
  auto head = http("fetch", {{"rid", "d1"}, {"url", server.url("/redirect")}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->at("status"), 200);
  EXPECT_EQ(head->at("url"), server.url("/hello"));
  EXPECT_EQ(body_of(head.value(), "d1"), "hello ✓");
}

TEST_F(HttpService, TheBodyArrivesInPiecesBeforeTheServerHasFinished) {
  auto head = http("fetch", {{"rid", "p1"}, {"url", server.url("/pieces")}});
  ASSERT_TRUE(head) << head.error();
  EXPECT_FALSE(head->at("done").get<bool>());
  std::string seen = platform::base64_decode(head->at("body").get<std::string>()).value();
  // "data: one\n\n" is 11 bytes, which may come with the head, later, or split. The loop must stop
  // at exactly 11: one more read would wait for the second event, which the server holds back
  // until the release below.
  while (seen.size() < 11) {
    auto more = http("read_body", {{"rid", "p1"}});
    ASSERT_TRUE(more);
    seen += platform::base64_decode(more->at("chunk").get<std::string>()).value();
  }
  EXPECT_EQ(seen, "data: one\n\n");
  server.release("pieces");
  EXPECT_EQ(read_all("p1"), "data: two\n\n");
}

// An answer that arrives through a handler's Reply, owned jointly by the test
// and the callback: a reply that comes after the test has given up finds it
// still alive.
struct PendingAnswer {
  // Declared before future, whose initialiser calls get_future on it; members are initialised in
  // this order.
  std::shared_ptr<std::promise<Result<Json>>> promise = std::make_shared<std::promise<Result<Json>>>();
  std::future<Result<Json>> future = promise->get_future();
  Reply reply() {
    // Captures a copy of the shared pointer rather than this, so the callback does not depend on
    // the struct. It may run only once, since a second set_value on the same promise throws.
    return [promise = promise](Result<Json> r) { promise->set_value(std::move(r)); };
  }
  bool arrives() { return future.wait_for(30s) == std::future_status::ready; }
};

TEST_F(HttpService, CancelBeforeTheHeadClosesTheConnection) {
  // Takes the place of the fixture's /hang, adding signals for the two moments the test waits on:
  // the request has arrived, and the client has closed the connection.
  server.route("/hang", [this](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
    server.release("hang reached");
    if (c.wait_closed()) server.release("hang closed");
  });
  PendingAnswer answer;
  (*registry.find("http.fetch"))(test::main_window(), {{"rid", "h1"}, {"url", server.url("/hang")}}, answer.reply());
  // Makes sure the cancel meets a request that is connected and has no head yet, rather than one
  // still on its way.
  ASSERT_TRUE(server.wait_release("hang reached"));
  ASSERT_TRUE(http("cancel", {{"rid", "h1"}}));
  ASSERT_TRUE(answer.arrives());
  auto r = answer.future.get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Request cancelled.");
  EXPECT_TRUE(server.wait_release("hang closed"));
  EXPECT_EQ(server.client_gone_count(), 1);
  EXPECT_TRUE(http("cancel", {{"rid", "never-started"}})) << "an unknown id is no error";
}

// The page aborts as it fetches: the cancel comes while the request is still
// waiting for its proxy lookup on another thread (each round has a registry
// of its own, so no lookup is remembered). It must end the request all the same.
TEST_F(HttpService, ACancelSentTogetherWithTheFetchEndsIt) {
  for (int round = 0; round < 50; ++round) {
    CommandRegistry fresh;
    platform::register_core_services(
        fresh, std::make_shared<platform::PlatformState>(test::folders_under(root.path()),
                                                         platform::settings_or_embedded(nullptr), nullptr));
    PendingAnswer answer;
    (*fresh.find("http.fetch"))(test::main_window(), {{"rid", "r"}, {"url", server.url("/hang")}}, answer.reply());
    // Sent with no wait after the fetch, so over the 50 rounds it can land at different stages of
    // the request's start.
    ASSERT_TRUE(call(fresh, "http.cancel", {{"rid", "r"}}));
    // /hang never answers, so the reply can come only from the cancel. A cancel that got lost
    // shows up here as a timeout after 30 seconds.
    ASSERT_TRUE(answer.arrives()) << "round " << round << ": the cancelled request went on";
    auto r = answer.future.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Request cancelled.");
  }
}

TEST_F(HttpService, CancelDuringTheBodyStopsTheTransfer) {
  ASSERT_TRUE(http("fetch", {{"rid", "m1"}, {"url", server.url("/endless")}}));
  auto piece = http("read_body", {{"rid", "m1"}});
  ASSERT_TRUE(piece);
  EXPECT_FALSE(piece->at("done").get<bool>());
  ASSERT_TRUE(http("cancel", {{"rid", "m1"}}));
  // The server notices the closed connection on its own thread, some time after cancel returns, so
  // the count is polled: 6000 steps of 10 ms, about a minute at most. The body has no end, so the
  // client's closing is what stops it.
  for (int i = 0; i < 6000 && server.client_gone_count() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.client_gone_count(), 1);
  EXPECT_FALSE(http("read_body", {{"rid", "m1"}}).ok());
}

TEST_F(HttpService, AWaitingReadFailsWhenCancelled) {
  auto head = http("fetch", {{"rid", "w1"}, {"url", server.url("/pieces")}});
  ASSERT_TRUE(head);
  // The first event may or may not have come with the head. If not, one read takes it, so that the
  // next read finds nothing to deliver and really has to wait.
  if (head->at("body") == "") {
    ASSERT_TRUE(http("read_body", {{"rid", "w1"}}));
  }
  PendingAnswer answer;
  (*registry.find("http.read_body"))(test::main_window(), {{"rid", "w1"}}, answer.reply());
  // Still pending after 100 ms: the read is parked in the engine, and the cancel below must answer
  // it instead of leaving it hanging.
  EXPECT_EQ(answer.future.wait_for(100ms), std::future_status::timeout);
  ASSERT_TRUE(http("cancel", {{"rid", "w1"}}));
  ASSERT_TRUE(answer.arrives());
  EXPECT_EQ(answer.future.get().error(), "Request cancelled.");
  // Lets the server's handler out of its wait for the second event.
  server.release("pieces");
}

// Both windows use the rid "same" on purpose. Closing company-a must end its request alone, which
// holds only if ids are kept apart by window.
TEST_F(HttpService, AClosedWindowsRequestsStopButOthersGoOn) {
  ASSERT_TRUE(http("fetch", {{"rid", "same"}, {"url", server.url("/pieces")}}, test::window("company-a")));
  ASSERT_TRUE(http("fetch", {{"rid", "same"}, {"url", server.url("/endless")}}, test::window("company-b")));
  window_closed("company-a");
  EXPECT_FALSE(http("read_body", {{"rid", "same"}}, test::window("company-a")).ok());
  auto b = http("read_body", {{"rid", "same"}}, test::window("company-b"));
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->at("done").get<bool>());
  ASSERT_TRUE(http("cancel", {{"rid", "same"}}, test::window("company-b")));
  server.release("pieces");
}

// A server that promises 200 bytes and closes early. The head has arrived,
// so the request did get an answer: the head is delivered and the failure is
// the body's (a caller must not take it for a request that never got through
// and send it again). Several rounds, as the cut may fall into the round of
// work in which the head arrived.
TEST_F(HttpService, ABodyCutOffEarlyFailsItsReadAfterTheHead) {
  // Nothing listens here, so following the redirect to it fails at connecting.
  int closed_port = free_port();
  server.route("/cut-after-head", [](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
    c.send(test::http_head(200, "application/json", 200));
  });
  server.route("/cut-in-body", [](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
    c.send(test::http_head(200, "application/json", 200) + std::string(57, '{'));
  });
  server.route("/redirect-nowhere", [closed_port](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
    c.send(test::http_head(302, "", 0, {"Location: http://127.0.0.1:" + std::to_string(closed_port) + "/"}));
  });
  // The number in failure is the promised length less what was delivered: 200 - 0 = 200 and 200 -
  // 57 = 143.
  struct Case {
    const char* path;
    size_t delivered;
    const char* failure;
  };
  for (const Case& k : {Case{"/cut-after-head", 0, "transfer closed with 200 bytes remaining to read"},
                        Case{"/cut-in-body", 57, "transfer closed with 143 bytes remaining to read"}}) {
    for (int round = 0; round < 10; ++round) {
      std::string rid = std::string(k.path) + std::to_string(round);
      auto head = http("fetch", {{"rid", rid}, {"url", server.url(k.path)}});
      ASSERT_TRUE(head) << k.path << ": the head failed with " << head.error();
      EXPECT_EQ(head->at("status"), 200);
      // Even when the connection is already cut, the head must not claim the body is complete; the
      // failure is left for a read to report.
      EXPECT_FALSE(head->at("done").get<bool>());
      std::string body = platform::base64_decode(head->at("body").get<std::string>()).value();
      // A placeholder, as Result needs a value to start from; the loop condition overwrites it
      // before it is looked at.
      Result<Json> piece = fail("");
      // Assigns and tests in one step, and ends on a failed read or on a piece marked done. The
      // assertion after the loop tells the two apart: only the failure is right here.
      while ((piece = http("read_body", {{"rid", rid}})) && !piece->at("done").get<bool>()) {
        body += platform::base64_decode(piece->at("chunk").get<std::string>()).value();
      }
      ASSERT_FALSE(piece.ok()) << k.path << ": the cut body ended as if whole";
      EXPECT_EQ(piece.error(), k.failure);
      EXPECT_EQ(body.size(), k.delivered);
    }
  }
  // The 302 did arrive, but it is not the answer the caller asked for. With no final head, the
  // connection failure goes to the fetch itself, unlike the cut bodies above.
  auto nowhere = http("fetch", {{"rid", "n1"}, {"url", server.url("/redirect-nowhere")}});
  ASSERT_FALSE(nowhere.ok()) << "a redirect's head is not the answer";
  EXPECT_NE(nowhere.error().find("Failed to connect to 127.0.0.1 port " + std::to_string(closed_port)), std::string::npos)
      << nowhere.error();
}

TEST_F(HttpService, ARefusedConnectionAndRefusedAddressesGiveClearTexts) {
  int port = free_port();
  auto r = http("fetch", {{"rid", "c1"}, {"url", "http://127.0.0.1:" + std::to_string(port) + "/"}});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("Failed to connect to 127.0.0.1 port " + std::to_string(port)), std::string::npos) << r.error();
  // libcurl's general text for this error code, expected along with the detailed one that names
  // address and port.
  EXPECT_NE(r.error().find("Couldn't connect to server"), std::string::npos) << r.error();
  // Schemes other than http and https. The exact text shows that the command's own address check
  // refused them, not libcurl with a message of its own.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://x/"}) {
    auto refused = http("fetch", {{"rid", "c2"}, {"url", url}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), std::string("Not allowed: http.fetch may not reach \"") + url + "\".");
  }
}

// A TLS server with a certificate nobody trusts: `openssl s_server`.
class TlsServer {
 public:
  // Returns only once the server accepts connections, so a test can use url() straight away. Any
  // failure throws, which gtest reports as a failed test.
  explicit TlsServer(const test::TempDir& dir) : port_(free_port()) {
    cert_ = dir / "cert.pem";
    std::string key = dir / "key.pem";
    int status = 0;
    test::run_capture({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert_, "-days",
                       "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"},
                      &status);
    if (status != 0) throw std::runtime_error("openssl req failed");
    // -www makes s_server answer a request with a status page, which gives the trusted test its
    // 200.
    server_ = std::make_unique<test::Child>(std::vector<std::string>{"openssl", "s_server", "-quiet", "-www", "-accept",
                                                                     "127.0.0.1:" + std::to_string(port_), "-cert", cert_,
                                                                     "-key", key},
                                            std::map<std::string, std::optional<std::string>>{}, false);
    // Tries to connect up to 500 times, 10 ms apart, so for roughly five seconds. Each try takes a
    // new socket, as one whose connect has failed cannot portably be used again.
    for (int i = 0; i < 500; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<uint16_t>(port_));
      bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      if (up) return;
      std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("openssl s_server did not start");
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::string& cert() const { return cert_; }

 private:
  int port_;
  std::string cert_;
  // Held by pointer because the process can start only after the constructor has written the
  // certificate and key.
  std::unique_ptr<test::Child> server_;
};

// Goes through the command, which is given no CA file, so verification must fail. The text is
// checked whole because it is what the caller gets to see.
TEST_F(HttpService, AnUntrustedCertificateFailsWithTheTlsText) {
  TlsServer tls(root);
  auto r = http("fetch", {{"rid", "t1"}, {"url", tls.url()}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "SSL certificate problem: self-signed certificate");
}

TEST(HttpEngineTls, ATrustedCertificateWorks) {
  test::TempDir dir;
  TlsServer tls(dir);
  platform::HttpEngine engine;
  std::promise<Result<platform::HttpHead>> head;
  platform::HttpRequest req;
  req.url = tls.url();
  // A self-signed certificate is its own issuer, so naming it as the CA file is enough to make the
  // chain valid.
  req.ca_file = tls.cert();
  // The callback refers to the local promise; waiting on the future below keeps the promise alive
  // until the callback has delivered.
  engine.start("k", req, [&](Result<platform::HttpHead> h) { head.set_value(std::move(h)); });
  auto h = head.get_future().get();
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_EQ(h->status, 200);
  engine.cancel("k");
}

// Reserving and launching are separate so that a request can be cancelled while its launch is
// still being prepared. From the reservation on, the key is taken and the callback is owed exactly
// one answer.
TEST(HttpEngineReservation, ACancelBeforeTheLaunchEndsTheRequestAndTheLaunchDoesNothing) {
  LoopbackServer server;
  platform::HttpEngine engine;
  auto head = std::make_shared<std::promise<Result<platform::HttpHead>>>();
  auto reservation = engine.reserve("k", [head](Result<platform::HttpHead> h) { head->set_value(std::move(h)); });
  ASSERT_TRUE(reservation);
  // A reservation for a taken key comes back empty. Its callback, if called, may carry only an
  // error.
  EXPECT_FALSE(engine.reserve("k", [](Result<platform::HttpHead> h) { EXPECT_FALSE(h.ok()); }))
      << "the key is taken from the reservation on";
  engine.cancel("k");
  auto h = head->get_future().get();
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error(), "Request cancelled.");
  platform::HttpRequest req;
  req.url = server.url("/hello");
  // The cancel has already answered the callback. A launch that went ahead would leave a live
  // transfer, and a second answer would throw from the promise.
  engine.launch(reservation, req);
  EXPECT_EQ(engine.live_transfers(), 0u);
}

// The body is 100 MB of a byte pattern; the reader is slow at first.
TEST(HttpEngineMemory, AHundredMegabyteBodyStaysInBoundedMemory) {
  constexpr size_t kTotal = 100u << 20;
  LoopbackServer server;
  server.route("/big", [](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
    if (!c.send(test::http_head(200, "application/octet-stream", kTotal))) return;
    // 256 KiB divides 100 MiB evenly into 400 blocks, so the loop sends exactly the promised
    // length.
    std::string block(256 << 10, '\0');
    for (size_t sent = 0; sent < kTotal; sent += block.size()) {
      // Each byte is its absolute offset modulo 251. As 251 does not divide the block size, every
      // block starts at a different value from the one before (0, then 262144 % 251 = 100), so a
      // lost, repeated or swapped block shows up in the check.
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((sent + i) % 251);
      if (!c.send(block)) return;
    }
  });
  platform::HttpLimits limits;
  platform::HttpEngine engine(limits);
  std::promise<Result<platform::HttpHead>> head;
  platform::HttpRequest req;
  req.url = server.url("/big");
  engine.start("big", req, [&](Result<platform::HttpHead> h) { head.set_value(std::move(h)); });
  auto first = head.get_future().get();
  ASSERT_TRUE(first.ok());
  EXPECT_LE(first->first_bytes.size(), platform::HttpEngine::kFirstBytes);

  // Nobody reads: the transfer must pause near the high-water mark.
  std::this_thread::sleep_for(500ms);
  // The high-water mark plus 1 MiB of slack for data that arrives before the pause takes hold.
  size_t bound = limits.high_water + (1u << 20);
  EXPECT_LE(engine.buffered_bytes(), bound);

  size_t received = first->first_bytes.size(), most = 0;
  bool pattern_ok = true;
  for (size_t i = 0; i < received; ++i) {
    if (static_cast<unsigned char>(first->first_bytes[i]) != i % 251) pattern_ok = false;
  }
  for (;;) {
    // A promise can be used once, so each read gets its own. The callback holds it by reference,
    // which is sound because get() waits for the answer before the iteration ends.
    std::promise<Result<platform::BodyPiece>> p;
    engine.read("big", 4u << 20, [&](Result<platform::BodyPiece> piece) { p.set_value(std::move(piece)); });
    auto piece = p.get_future().get();
    ASSERT_TRUE(piece.ok()) << piece.error();
    // Leaves before counting, so the piece marked done must carry no bytes; otherwise received
    // would fall short of kTotal.
    if (piece->done) break;
    // Samples one byte in 4099 to keep the check cheap. 4099 % 251 is 83, so successive samples
    // expect different values and do not keep hitting the same point of the pattern.
    for (size_t i = 0; i < piece->bytes.size(); i += 4099) {
      if (static_cast<unsigned char>(piece->bytes[i]) != (received + i) % 251) pattern_ok = false;
    }
    received += piece->bytes.size();
    // Taken after each read, as reading makes room and lets the transfer resume; the bound must
    // hold through the whole body and not only during the first pause.
    most = std::max(most, engine.buffered_bytes());
  }
  EXPECT_EQ(received, kTotal);
  EXPECT_TRUE(pattern_ok);
  EXPECT_LE(most, bound);
  // Reading the end removes the transfer, with no cancel needed.
  EXPECT_EQ(engine.live_transfers(), 0u);
}

TEST(HttpEngineIdle, AnUnreadBodyIsDroppedAfterTheIdleLimit) {
  LoopbackServer server;
  server.route("/endless", [](const test::HttpRequestSeen&, LoopbackServer::Conn& c) {
    c.send(test::http_head(200, "text/plain", -1));
    while (c.send(chunk("tick"))) std::this_thread::sleep_for(20ms);
  });
  platform::HttpLimits limits;
  // Short enough to test, yet long enough for the check just after the head to find the transfer
  // still alive.
  limits.idle_limit = std::chrono::seconds(1);
  platform::HttpEngine engine(limits);
  std::promise<Result<platform::HttpHead>> head;
  platform::HttpRequest req;
  req.url = server.url("/endless");
  engine.start("idle", req, [&](Result<platform::HttpHead> h) { head.set_value(std::move(h)); });
  ASSERT_TRUE(head.get_future().get().ok());
  EXPECT_EQ(engine.live_transfers(), 1u);
  // The body has no end and nobody reads or cancels, so only the idle limit can bring the count to
  // zero. The wait allows about a minute for a limit of one second, so a slow machine does not
  // fail the test.
  for (int i = 0; i < 6000 && engine.live_transfers() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(engine.live_transfers(), 0u);
}

}  // namespace
}  // namespace ormex
