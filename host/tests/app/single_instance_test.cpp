/*
 * Runs the single-instance lock, its socket and the launch message through their life in one
 * process. An instance acquired on a folder is primary if it got the lock, and a primary serves
 * launches which other callers forward through the socket in that folder. Serving relies on the
 * default main context, so the tests forward from a second thread and turn that context on their
 * own until the answer is in. Every test works in a fresh temporary folder, so no lock or socket
 * carries over.
 */
#include "single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace ormex {
namespace {

// Owns a folder of its own for one test and removes it with all contents at the end. Declared
// first in each test, it is destroyed last, after the instances that use it.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X in place, so it needs this writable copy, and it creates the
    // folder with mode 0700.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ormex-instance-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs the default main context on this thread until `done` is ready.
template <class T>
T pump_until(std::future<T>& done) {
  while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    // FALSE keeps the iteration from blocking when no event is pending; otherwise the loop might
    // not get back to look at the future.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // get() empties the future, so each one can be pumped only once; an exception from the other
  // thread would surface here.
  return done.get();
}

TEST(SingleInstance, TheFirstHoldsTheLockAndReceivesLaterLaunches) {
  TempFolder dir;
  auto first = SingleInstance::acquire(dir.path());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE((*first)->is_primary());
  // Finding the lock taken is no error: acquire succeeds and only is_primary tells the two apart.
  // Both live in this process, so the lock has to conflict within one process, which POSIX fcntl
  // record locks do not.
  auto second = SingleInstance::acquire(dir.path());
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE((*second)->is_primary());

  struct stat st{};
  // The socket is there before serve is called. The mask drops the file type bits and leaves the
  // permissions, which must be read and write for the owner alone.
  ASSERT_EQ(::stat((dir.path() + "/instance.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::vector<LaunchMessage> received;
  ASSERT_TRUE((*first)->serve([&](LaunchMessage m) { received.push_back(std::move(m)); }).ok());
  const LaunchMessage sent{{"/usr/bin/ormex", "zozaredu://openrouter?code=abc", "ünïcode \"quoted\""}, "/home/u"};
  // This thread has to keep the main context turning while the forward waits for its outcome, so
  // the forward runs on another one.
  auto forwarded = std::async(std::launch::async, [&] { return SingleInstance::forward(dir.path(), sent); });
  Status status = pump_until(forwarded);
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args, sent.args);
  EXPECT_EQ(received[0].cwd, sent.cwd);
}

TEST(SingleInstance, TheLockPassesOnWhenTheFirstEnds) {
  TempFolder dir;
  {
    auto first = SingleInstance::acquire(dir.path());
    // The end of this block destroys the first instance, and that is what frees the lock for the
    // next.
    ASSERT_TRUE(first.ok() && (*first)->is_primary());
  }
  auto next = SingleInstance::acquire(dir.path());
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_TRUE((*next)->is_primary());
}

// What a crash or a stray program can leave at the socket's path: the
// instance still starts and takes launches, and nothing but a socket is lost.
TEST(SingleInstance, StartsOverWhateverIsLeftAtTheSocketPath) {
  struct Leftover {
    const char* what;
    std::function<void(const std::string&)> make;
    bool kept;  // moved aside rather than removed
  };
  const Leftover leftovers[] = {
      {"a folder with a file", [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         std::ofstream(p + "/inside") << "kept";
       }, true},
      {"a file", [](const std::string& p) { std::ofstream(p) << "kept"; }, true},
      {"a dangling link", [](const std::string& p) { ::symlink("/nonexistent/target", p.c_str()); }, true},
      {"a stale socket", [](const std::string& p) {
         // bind creates the file at the path and close leaves it there, so what remains is a
         // socket with nobody behind it.
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
         ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
         ::close(fd);
       }, false},
  };
  for (const Leftover& leftover : leftovers) {
    TempFolder dir;
    const std::string sock = dir.path() + "/instance.sock";
    leftover.make(sock);
    auto first = SingleInstance::acquire(dir.path());
    ASSERT_TRUE(first.ok()) << leftover.what << ": " << first.error();
    ASSERT_TRUE((*first)->is_primary()) << leftover.what;
    struct stat st{};
    // lstat looks at the path itself. With stat, a link to a socket elsewhere would pass as one.
    ASSERT_EQ(::lstat(sock.c_str(), &st), 0) << leftover.what;
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << leftover.what;

    std::vector<std::string> aside;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      // rfind from position 0 only matches at the start of the name, so this is a prefix test.
      if (e.path().filename().string().rfind("instance.sock.moved-", 0) == 0) aside.push_back(e.path().string());
    }
    ASSERT_EQ(aside.size(), leftover.kept ? 1u : 0u) << leftover.what;
    // A dangling link has no content to read back, so for it the count above is the whole check.
    if (leftover.kept && std::string(leftover.what) != "a dangling link") {
      // The folder was made with a file "inside", the plain file holds the word itself; either way
      // the old content must have survived the move.
      std::ifstream in(std::filesystem::is_directory(aside[0]) ? aside[0] + "/inside" : aside[0]);
      std::string text;
      in >> text;
      EXPECT_EQ(text, "kept") << leftover.what;
    }

    int launches = 0;
    ASSERT_TRUE((*first)->serve([&](LaunchMessage) { ++launches; }).ok());
    auto forwarded = std::async(std::launch::async, [&] {
      return SingleInstance::forward(dir.path(), LaunchMessage{{"ormex"}, "/"});
    });
    Status status = pump_until(forwarded);
    ASSERT_TRUE(status.ok()) << leftover.what << ": " << status.error();
    EXPECT_EQ(launches, 1) << leftover.what;
  }
}

TEST(SingleInstance, ForwardingWithNobodyListeningFailsInTime) {
  TempFolder dir;
  // The folder holds no socket at all. The explicit limit of 200 ms keeps the test short whatever
  // the default wait is.
  auto r = SingleInstance::forward(dir.path(), LaunchMessage{{"ormex"}, "/"}, std::chrono::milliseconds(200));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("cannot reach the running instance"), std::string::npos) << r.error();
}

TEST(SingleInstance, AStalledLaunchDoesNotBlockTheNext) {
  TempFolder dir;
  auto first = SingleInstance::acquire(dir.path());
  ASSERT_TRUE(first.ok() && (*first)->is_primary());
  int received = 0;
  ASSERT_TRUE((*first)->serve([&](LaunchMessage) { ++received; }).ok());
  // A client that connects and sends half a message, then waits.
  UniqueFd stalled(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = dir.path() + "/instance.sock";
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::connect(stalled.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // These are the 8 bytes of {"args": and nothing follows. The descriptor stays open to the end of
  // the test, so the server sees neither the rest nor an end of input.
  ASSERT_EQ(::write(stalled.get(), "{\"args\":", 8), 8);
  auto forwarded = std::async(std::launch::async, [&] {
    return SingleInstance::forward(dir.path(), LaunchMessage{{"ormex", "zozaredu://x"}, "/"});
  });
  ASSERT_TRUE(pump_until(forwarded).ok());
  // One launch, not two: the half message is not delivered as a launch.
  EXPECT_EQ(received, 1);
}

TEST(LaunchMessage, RefusesWhatIsNotALaunch) {
  // The rows fail at successive stages: text that is no JSON, JSON that is no object, an object
  // without "args", "args" that is no list, and a list entry that is no text.
  for (const char* text : {"", "[]", "{}", "{\"args\": \"ormex\"}", "{\"args\": [1]}", "not json"}) {
    EXPECT_FALSE(decode_launch_message(text).ok()) << text;
  }
  auto m = decode_launch_message(encode_launch_message(LaunchMessage{{"a", "b"}, "/c"}));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->args, (std::vector<std::string>{"a", "b"}));
}

TEST(InstanceFolder, IsPrivateToTheUser) {
  TempFolder dir;
  auto env_with_runtime = [&](const std::string& runtime) -> EnvLookup {
    // The runtime path is captured by value because the returned lookup is called after this
    // function's reference parameter is gone.
    return [runtime](const std::string& k) -> std::optional<std::string> {
      if (k == "XDG_RUNTIME_DIR") return runtime;
      return std::nullopt;
    };
  };
  // The folder does not exist yet, so this call must create it with access for the owner only.
  auto made = instance_folder("app.id", env_with_runtime(dir.path()));
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(*made, dir.path() + "/app.id");
  struct stat st{};
  ASSERT_EQ(::stat(made->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ::chmod(made->c_str(), 0755);
  // Now the folder exists with mode 0755. It is refused with an error rather than quietly
  // tightened or used as it is.
  auto open_folder = instance_folder("app.id", env_with_runtime(dir.path()));
  ASSERT_FALSE(open_folder.ok());
  EXPECT_NE(open_folder.error().find("open to other users"), std::string::npos) << open_folder.error();
}

}  // namespace
}  // namespace ormex
