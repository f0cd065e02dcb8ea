// The file service through the registry, on real folders: the refusal table,
// the operations and their failure texts, and atomic writes seen by readers
// and survived by a killed writer.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "atomic_file.h"
#include "base64.h"
#include "core_services.h"
#include "test_support.h"

namespace ormex {
namespace {

using test::call;
using test::main_window;

class FsService : public ::testing::Test {
 protected:
  void SetUp() override {
    folders = test::folders_under(root.path());
    platform::register_core_services(
        registry, std::make_shared<platform::PlatformState>(folders, platform::settings_or_embedded(nullptr), nullptr));
    outside = root / "outside";
    mkdir(outside.c_str(), 0700);
    test::write_file(outside + "/secret.txt", "outside");
    mkdir((folders.home + "/.codex").c_str(), 0700);
    test::write_file(folders.home + "/.codex/auth.json", R"({"OPENAI_API_KEY":"sk-1"})");
    test::write_file(folders.home + "/notes.txt", "home notes");
    mkdir((folders.data + "/EBWebView").c_str(), 0700);
    test::write_file(folders.data + "/EBWebView/Cookies", "cookies");
    test::write_file(folders.data + "/inside.txt", "inside");
    symlink(outside.c_str(), (folders.data + "/link-out").c_str());
    symlink((outside + "/new.txt").c_str(), (folders.data + "/dangling").c_str());
    symlink((folders.data + "/inside.txt").c_str(), (folders.data + "/link-in").c_str());
    symlink((folders.data + "/EBWebView").c_str(), (folders.cache + "/web").c_str());
  }

  Result<Json> fs(const std::string& op, Json args, const CallContext& ctx = main_window()) {
    return call(registry, "fs." + op, args, ctx);
  }

  test::TempDir root;
  AppFolders folders;
  CommandRegistry registry;
  std::string outside;
};

struct Row {
  const char* what;
  const char* op;
  Json args;
  bool allowed;
};

class FsRefusals : public FsService, public ::testing::WithParamInterface<Row> {};

TEST_P(FsRefusals, Table) {
  const Row& row = GetParam();
  auto r = fs(row.op, row.args);
  if (row.allowed) {
    EXPECT_TRUE(r.ok()) << row.what << ": " << (r ? "" : r.error());
  } else {
    ASSERT_FALSE(r.ok()) << row.what;
    EXPECT_EQ(r.error().rfind("Not allowed: fs.", 0), 0u) << row.what << ": " << r.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scope, FsRefusals,
    ::testing::Values(
        Row{"write text into home", "write_text", {{"path", "notes2.txt"}, {"baseDir", "home"}, {"text", "x"}}, true},
        Row{"make a folder in home", "mkdir", {{"path", "newdir"}, {"baseDir", "home"}}, false},
        Row{"read the Codex file", "read_text", {{"path", ".codex/auth.json"}, {"baseDir", "home"}}, true},
        Row{"read a file in home", "read_file", {{"path", "notes.txt"}, {"baseDir", "home"}}, false},
        Row{"test existence in home", "exists", {{"path", "notes.txt"}, {"baseDir", "home"}}, false},
        Row{"read text under EBWebView", "read_text", {{"path", "EBWebView/Cookies"}, {"baseDir", "appLocalData"}}, false},
        Row{"list EBWebView", "read_dir", {{"path", "EBWebView"}, {"baseDir", "appData"}}, false},
        Row{"EBWebView through a link", "read_text", {{"path", "web/Cookies"}, {"baseDir", "appCache"}}, false},
        Row{"EBWebView through ..", "read_text", {{"path", "logs/../EBWebView/Cookies"}, {"baseDir", "appData"}}, false},
        Row{".. out of the data folder", "read_file", {{"path", "../../../../outside/secret.txt"}, {"baseDir", "appData"}}, false},
        Row{"repeated separators and ..", "exists", {{"path", "..//..///../../outside"}, {"baseDir", "appData"}}, false},
        Row{"a link out of the data folder", "read_text", {{"path", "link-out/secret.txt"}, {"baseDir", "appData"}}, false},
        Row{"a dangling link out", "write_text", {{"path", "dangling"}, {"baseDir", "appData"}, {"text", "x"}}, false},
        Row{"a link that stays inside", "read_text", {{"path", "link-in"}, {"baseDir", "appData"}}, true},
        Row{"an absolute path outside", "read_text", {{"path", "/etc/hostname"}}, false},
        Row{"copy out of scope", "copy", {{"from", "inside.txt"}, {"fromBaseDir", "appData"}, {"to", "/tmp/ormex-copy"}}, false},
        Row{"remove in home", "remove", {{"path", "notes.txt"}, {"baseDir", "home"}}, false}));

TEST_F(FsService, ARefusedCallChangesNothing) {
  ASSERT_FALSE(fs("write_text", {{"path", "dangling"}, {"baseDir", "appData"}, {"text", "x"}}).ok());
  EXPECT_FALSE(test::exists(outside + "/new.txt"));
  ASSERT_FALSE(fs("remove", {{"path", "link-out/secret.txt"}, {"baseDir", "appData"}}).ok());
  EXPECT_EQ(test::read_file(outside + "/secret.txt"), "outside");
  ASSERT_FALSE(fs("mkdir", {{"path", "newdir"}, {"baseDir", "home"}}).ok());
  EXPECT_FALSE(test::exists(folders.home + "/newdir"));
}

TEST_F(FsService, OnlyMainAndCompanyWindowsOfTheAppsOwnPages) {
  Json args = {{"path", "inside.txt"}, {"baseDir", "appData"}};
  EXPECT_TRUE(fs("read_text", args, test::window("company-c1")).ok());
  for (const char* name : {"fs.read_text", "fs.write_text", "fs.exists", "http.fetch", "http.read_body", "path.base_dir",
                           "os.info", "secrets.protect", "secrets.reveal", "shell.execute"}) {
    auto r = call(registry, name, args, test::window("x"));
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_NE(r.error().find("not allowed in the window \"x\""), std::string::npos) << r.error();
  }
  CallContext foreign{"main", "https://evil.example", false};
  auto r = fs("read_text", args, foreign);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("only the application's own pages"), std::string::npos);
}

TEST_F(FsService, RemovesACompanyFolderAndALinkButNotItsTarget) {
  std::string company = folders.data + "/Ormex/companies/c1";
  ASSERT_TRUE(fs("mkdir", {{"path", "Ormex/companies/c1/files"}, {"baseDir", "appData"}, {"recursive", true}}));
  test::write_file(company + "/ormex-data.json", "{}");
  symlink(outside.c_str(), (company + "/files/out").c_str());
  ASSERT_TRUE(fs("remove", {{"path", "Ormex/companies/c1"}, {"baseDir", "appData"}, {"recursive", true}}));
  EXPECT_FALSE(test::exists(company));
  EXPECT_EQ(test::read_file(outside + "/secret.txt"), "outside");
  ASSERT_TRUE(fs("remove", {{"path", "link-out"}, {"baseDir", "appData"}, {"recursive", true}}));
  EXPECT_FALSE(test::exists(folders.data + "/link-out"));
  EXPECT_EQ(test::read_file(outside + "/secret.txt"), "outside");
}

TEST_F(FsService, OperationsAndTheirFailureTexts) {
  Json at = {{"baseDir", "appData"}};
  auto with = [&](Json extra) {
    Json a = at;
    a.update(extra);
    return a;
  };
  ASSERT_TRUE(fs("mkdir", with({{"path", "a/b"}, {"recursive", true}})));
  ASSERT_TRUE(fs("mkdir", with({{"path", "a/b"}, {"recursive", true}})));
  EXPECT_EQ(fs("mkdir", with({{"path", "a/b"}})).error(), "File exists (os error 17)");
  EXPECT_EQ(fs("mkdir", with({{"path", "x/y"}})).error(), "No such file or directory (os error 2)");
  ASSERT_TRUE(fs("write_text", with({{"path", "a/t.txt"}, {"text", "one\r\ntwo ✓\n\nthree"}})));
  EXPECT_EQ(fs("read_text", with({{"path", "a/t.txt"}})).value(), "one\r\ntwo ✓\n\nthree");
  EXPECT_EQ(fs("read_text_lines", with({{"path", "a/t.txt"}})).value(), Json::array({"one", "two ✓", "", "three"}));
  EXPECT_EQ(fs("read_text", with({{"path", "a/missing"}})).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(fs("read_text", with({{"path", "a"}})).error(), "Is a directory (os error 21)");
  EXPECT_EQ(fs("write_text", with({{"path", "no/such/t.txt"}, {"text", "x"}})).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(fs("exists", with({{"path", "a/t.txt"}})).value(), true);
  EXPECT_EQ(fs("exists", with({{"path", "a/t.txt/deeper"}})).value(), false);
  ASSERT_TRUE(fs("copy", {{"from", "a/t.txt"}, {"fromBaseDir", "appData"}, {"to", "a/c.txt"}, {"toBaseDir", "appData"}}));
  EXPECT_EQ(test::read_file(folders.data + "/a/c.txt"), "one\r\ntwo ✓\n\nthree");
  EXPECT_EQ(fs("read_dir", with({{"path", "a"}})).value(),
            Json::parse(R"([{"name":"b","isFile":false,"isDirectory":true,"isSymlink":false},
                            {"name":"c.txt","isFile":true,"isDirectory":false,"isSymlink":false},
                            {"name":"t.txt","isFile":true,"isDirectory":false,"isSymlink":false}])"));
  EXPECT_EQ(fs("remove", with({{"path", "a"}})).error(), "Directory not empty (os error 39)");
  EXPECT_EQ(fs("remove", with({{"path", "a/missing"}})).error(), "No such file or directory (os error 2)");
  ASSERT_TRUE(fs("remove", with({{"path", "a/c.txt"}})));
  EXPECT_FALSE(test::exists(folders.data + "/a/c.txt"));
  EXPECT_NE(fs("read_text", {{"path", "relative.txt"}}).error().find("relative"), std::string::npos);
  EXPECT_EQ(fs("read_text", with({{"path", "x"}, {"baseDir", "desktop"}})).error(), "Unknown base folder \"desktop\".");
  EXPECT_EQ(fs("write_text", with({{"path", "x"}})).error(), "missing argument \"text\"");
}

TEST_F(FsService, BytesAndBadTextCrossTheBridgeSafely) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  test::write_file(folders.data + "/bin", bytes + "\xff\xfe");
  auto b64 = fs("read_file", {{"path", "bin"}, {"baseDir", "appData"}});
  ASSERT_TRUE(b64);
  EXPECT_EQ(platform::base64_decode(b64->get<std::string>()).value(), bytes + "\xff\xfe");
  test::write_file(folders.data + "/bad.txt", "ok\xff\xc3(end");
  auto text = fs("read_text", {{"path", "bad.txt"}, {"baseDir", "appData"}});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get<std::string>(), "ok\xEF\xBF\xBD\xEF\xBF\xBD(end");
  EXPECT_NO_THROW(text->dump());
  mkdir((folders.data + "/names").c_str(), 0700);
  test::write_file(folders.data + "/names/\xff.txt", "");
  auto listing = fs("read_dir", {{"path", "names"}, {"baseDir", "appData"}});
  ASSERT_TRUE(listing);
  EXPECT_NO_THROW(listing->dump());
}

TEST_F(FsService, ARewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  std::string file = folders.data + "/private.json";
  test::write_file(file, "{}");
  chmod(file.c_str(), 0600);
  ASSERT_TRUE(fs("write_text", {{"path", "private.json"}, {"baseDir", "appData"}, {"text", "{\"a\":1}"}}));
  struct stat st {};
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(fs("write_text", {{"path", "link-in"}, {"baseDir", "appData"}, {"text", "through the link"}}));
  EXPECT_EQ(test::read_file(folders.data + "/inside.txt"), "through the link");
  struct stat lst {};
  lstat((folders.data + "/link-in").c_str(), &lst);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  auto listing = fs("read_dir", {{"path", ""}, {"baseDir", "appData"}});
  for (const auto& e : listing.value()) EXPECT_EQ(e["name"].get<std::string>().find(".tmp"), std::string::npos);
}

TEST_F(FsService, AReaderNeverSeesAPartialFile) {
  const std::string a(300000, 'A'), b(500000, 'B');
  std::string file = folders.data + "/atomic.txt";
  test::write_file(file, a);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad{0};
  std::thread reader([&] {
    while (!done) {
      std::string seen = test::read_file(file);
      ++reads;
      if (seen != a && seen != b) ++bad;
    }
  });
  for (int i = 0; i < 150; ++i) {
    ASSERT_TRUE(fs("write_text", {{"path", "atomic.txt"}, {"baseDir", "appData"}, {"text", i % 2 ? a : b}}));
  }
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(bad.load(), 0);
}

// Run as a child process by the next test: writes one of two large contents
// over the target again and again until it is killed.
TEST(AtomicWriterChild, DISABLED_WritesUntilKilled) {
  const char* target = std::getenv("ORMEX_ATOMIC_TARGET");
  if (!target) GTEST_SKIP() << "runs only as the child of WriterKilledMidWrite";  // run by hand
  const std::string a(8 << 20, 'A'), b(6 << 20, 'B');
  for (int i = 0;; ++i) ASSERT_TRUE(platform::atomic_write(target, i % 2 ? a : b));
}

TEST(AtomicWrite, WriterKilledMidWriteLeavesTheOldOrTheNewFile) {
  test::TempDir dir;
  std::string target = dir / "data.json";
  test::write_file(target, std::string(8 << 20, 'A'));
  std::mt19937 rng(42);
  for (int round = 0; round < 8; ++round) {
    test::Child writer({test::self_path(), "--gtest_filter=AtomicWriterChild.*", "--gtest_also_run_disabled_tests"}, {{"ORMEX_ATOMIC_TARGET", target}});
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + rng() % 120));
    writer.kill_now();
    writer.wait();
    std::string seen = test::read_file(target);
    bool whole = seen == std::string(8 << 20, 'A') || seen == std::string(6 << 20, 'B');
    EXPECT_TRUE(whole) << "round " << round << ": " << seen.size() << " bytes";
  }
}

}  // namespace
}  // namespace ormex
