// The file service through the registry, on real folders: the refusal table,
// the operations and their failure texts, and atomic writes seen by readers
// and survived by a killed writer.
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "atomic_file.h"
#include "base64.h"
#include "capability_set.h"
#include "core_services.h"
#include "test_support.h"

namespace ormex {
namespace {

using test::call;
using test::main_window;

// Builds a fresh folder tree for each test: the application folders, a home, and a folder
// "outside" that belongs to neither. The links and files planted here are the material of the
// refusal tables, which name them by their relative paths.
class FsService : public ::testing::Test {
 protected:
  void SetUp() override {
    folders = test::folders_under(root.path());
    platform::register_core_services(
        registry, std::make_shared<platform::PlatformState>(folders, platform::settings_or_embedded(nullptr), nullptr));
    // Lies in the same temporary root but in no application folder, so tests can check that its
    // content survives without touching real files.
    outside = root / "outside";
    mkdir(outside.c_str(), 0700);
    test::write_file(outside + "/secret.txt", "outside");
    // The home folder is closed to the calls tested here except for reading this one file;
    // notes.txt beside it is the control that must stay out of reach.
    mkdir((folders.home + "/.codex").c_str(), 0700);
    test::write_file(folders.home + "/.codex/auth.json", R"({"OPENAI_API_KEY":"sk-1"})");
    test::write_file(folders.home + "/notes.txt", "home notes");
    // Denied although it lies inside the data folder, so the scope has to be more than a test of
    // the path's beginning.
    mkdir((folders.data + "/EBWebView").c_str(), 0700);
    test::write_file(folders.data + "/EBWebView/Cookies", "cookies");
    test::write_file(folders.data + "/inside.txt", "inside");
    symlink(outside.c_str(), (folders.data + "/link-out").c_str());
    // The target does not exist. A write that followed the link would create new.txt outside,
    // which makes a wrong decision visible on disk.
    symlink((outside + "/new.txt").c_str(), (folders.data + "/dangling").c_str());
    symlink((folders.data + "/inside.txt").c_str(), (folders.data + "/link-in").c_str());
    // Reaches the denied folder from the cache folder, so a check of the path as written would see
    // nothing wrong; only the resolved path shows it.
    symlink((folders.data + "/EBWebView").c_str(), (folders.cache + "/web").c_str());
  }

  // Puts "fs." in front of the operation and calls as the main window unless told otherwise, so a
  // case names a context only when the caller is what it tests.
  Result<Json> fs(const std::string& op, Json args, const CallContext& ctx = main_window()) {
    return call(registry, "fs." + op, args, ctx);
  }

  test::TempDir root;
  AppFolders folders;
  CommandRegistry registry;
  std::string outside;
};

// One line of the refusal table: the operation without its "fs." prefix, its arguments, and
// whether the scope lets it through. The text in what appears only in failure messages.
struct Row {
  const char* what;
  const char* op;
  Json args;
  bool allowed;
};

// Joins the fixture with a parameter, so SetUp runs anew for each row and no row sees what another
// has changed.
class FsRefusals : public FsService, public ::testing::WithParamInterface<Row> {};

TEST_P(FsRefusals, Table) {
  const Row& row = GetParam();
  auto r = fs(row.op, row.args);
  if (row.allowed) {
    EXPECT_TRUE(r.ok()) << row.what << ": " << (r ? "" : r.error());
  } else {
    ASSERT_FALSE(r.ok()) << row.what;
    // The start of the message matters: a missing file would also make the call fail, but with the
    // system's text. Only this beginning shows that the scope refused the call.
    EXPECT_EQ(r.error().rfind("Not allowed: fs.", 0), 0u) << row.what << ": " << r.error();
  }
}

// Most rows reach a forbidden place by one route each: another base folder, "..", doubled
// separators, a link or an absolute path. As an example, "logs/../EBWebView/Cookies" names the
// denied folder once ".." is worked out. The two allowed rows, the Codex file and the link that
// stays inside, keep a scope that refuses everything from passing.
INSTANTIATE_TEST_SUITE_P(
    Scope, FsRefusals,
    ::testing::Values(
        Row{"write text into home", "write_text", {{"path", "notes2.txt"}, {"baseDir", "home"}, {"text", "x"}}, false},
        Row{"read text in home", "read_text", {{"path", "notes.txt"}, {"baseDir", "home"}}, false},
        Row{"copy into home", "copy", {{"from", "inside.txt"}, {"fromBaseDir", "appData"}, {"to", "notes3.txt"}, {"toBaseDir", "home"}}, false},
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

// Looks at the disk after the refusals. An operation that did its work first and checked
// afterwards would return the same error and pass the table above.
TEST_F(FsService, ARefusedCallChangesNothing) {
  ASSERT_FALSE(fs("write_text", {{"path", "dangling"}, {"baseDir", "appData"}, {"text", "x"}}).ok());
  EXPECT_FALSE(test::exists(outside + "/new.txt"));
  ASSERT_FALSE(fs("remove", {{"path", "link-out/secret.txt"}, {"baseDir", "appData"}}).ok());
  EXPECT_EQ(test::read_file(outside + "/secret.txt"), "outside");
  ASSERT_FALSE(fs("mkdir", {{"path", "newdir"}, {"baseDir", "home"}}).ok());
  EXPECT_FALSE(test::exists(folders.home + "/newdir"));
}

// Links planted in the application folders, in the last component and
// further in: nothing is written or removed outside, and what stopped a write
// says so.
struct Planted {
  // As in Row, with the expected start of the error in place of a flag, because these cases must
  // tell apart the reasons for a refusal.
  const char* what;
  const char* op;
  Json args;
  const char* error;  // the start of the refusal, or nullptr when the call goes through
};

class PlantedLinks : public FsService, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedLinks, Table) {
  const Planted& row = GetParam();
  // Planted here and not in SetUp, under the name the application's data file uses, so that other
  // tests can write that name as a plain file.
  symlink((folders.home + "/notes.txt").c_str(), (folders.data + "/ormex-data.json").c_str());
  auto r = fs(row.op, row.args);
  if (row.error) {
    ASSERT_FALSE(r.ok()) << row.what;
    EXPECT_EQ(r.error().rfind(row.error, 0), 0u) << row.what << ": " << r.error();
  } else {
    EXPECT_TRUE(r.ok()) << row.what << ": " << (r ? "" : r.error());
  }
  // These checks run for rows that succeed as well: removing a link must leave its target, and
  // reading through one must change nothing.
  EXPECT_EQ(test::read_file(folders.home + "/notes.txt"), "home notes") << row.what;
  EXPECT_EQ(test::read_file(outside + "/secret.txt"), "outside") << row.what;
  EXPECT_EQ(test::read_file(folders.data + "/inside.txt"), "inside") << row.what;
  EXPECT_FALSE(test::exists(outside + "/new.txt")) << row.what;
}

// Only the beginning of the message, without the path that follows, so one constant serves several
// rows.
constexpr const char* kThroughLink = "Not allowed: fs.write_text does not write through the symbolic link";

// A link as the last component is refused for writing even when its target lies inside, while
// reading through it is allowed. A link further in is judged by where it leads, and gets the other
// message. In "x/../link-out/secret.txt" the folder x does not exist; the path must still be seen
// to lead through link-out and not pass as merely missing.
INSTANTIATE_TEST_SUITE_P(
    Hostile, PlantedLinks,
    ::testing::Values(
        Planted{"the data file is a link into home", "write_text",
                {{"path", "ormex-data.json"}, {"baseDir", "appData"}, {"text", "{}"}}, kThroughLink},
        Planted{"a link that stays inside", "write_text", {{"path", "link-in"}, {"baseDir", "appData"}, {"text", "x"}},
                kThroughLink},
        Planted{"a dangling link", "write_text", {{"path", "dangling"}, {"baseDir", "appData"}, {"text", "x"}},
                kThroughLink},
        Planted{"a copy onto a link", "copy",
                {{"from", "inside.txt"}, {"fromBaseDir", "appData"}, {"to", "ormex-data.json"}, {"toBaseDir", "appData"}},
                "Not allowed: fs.copy does not write through the symbolic link"},
        Planted{"a link further in", "write_text",
                {{"path", "link-out/secret.txt"}, {"baseDir", "appData"}, {"text", "x"}}, "Not allowed: fs.write_text may not reach"},
        Planted{".. after a missing folder onto a link", "write_text",
                {{"path", "x/../link-out/secret.txt"}, {"baseDir", "appData"}, {"text", "x"}},
                "Not allowed: fs.write_text may not reach"},
        Planted{"removal after a missing folder through a link", "remove",
                {{"path", "x/../link-out/secret.txt"}, {"baseDir", "appData"}}, "Not allowed: fs.remove may not reach"},
        Planted{"removal of a planted link takes the link alone", "remove",
                {{"path", "ormex-data.json"}, {"baseDir", "appData"}}, nullptr},
        Planted{"a read follows a link that stays inside", "read_text", {{"path", "link-in"}, {"baseDir", "appData"}},
                nullptr}));

// A label that starts with "company-" is accepted like "main", while the label "x" is refused.
TEST_F(FsService, OnlyMainAndCompanyWindowsOfTheAppsOwnPages) {
  Json args = {{"path", "inside.txt"}, {"baseDir", "appData"}};
  EXPECT_TRUE(fs("read_text", args, test::window("company-c1")).ok());
  // The same file arguments go to each command, although most of them expect others. The window
  // error must come back all the same, so the caller is judged before the arguments are.
  for (const char* name : {"fs.read_text", "fs.write_text", "fs.exists", "http.fetch", "http.read_body", "path.base_dir",
                           "os.info", "secrets.protect", "secrets.reveal", "shell.execute"}) {
    auto r = call(registry, name, args, test::window("x"));
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_NE(r.error().find("not allowed in the window \"x\""), std::string::npos) << r.error();
  }
  // The label is "main", so only the foreign origin can be the reason for this refusal.
  CallContext foreign{"main", "https://evil.example", false};
  auto r = fs("read_text", args, foreign);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("only the application's own pages"), std::string::npos);
}

TEST_F(FsService, RemovesACompanyFolderAndALinkButNotItsTarget) {
  std::string company = folders.data + "/Ormex/companies/c1";
  // The recursive flag creates the missing parents too, here Ormex, companies, c1 and files in one
  // call.
  ASSERT_TRUE(fs("mkdir", {{"path", "Ormex/companies/c1/files"}, {"baseDir", "appData"}, {"recursive", true}}));
  test::write_file(company + "/ormex-data.json", "{}");
  symlink(outside.c_str(), (company + "/files/out").c_str());
  // The tree holds a link to the outside folder. The removal must delete the link as an entry and
  // not descend into it, or secret.txt would be lost.
  ASSERT_TRUE(fs("remove", {{"path", "Ormex/companies/c1"}, {"baseDir", "appData"}, {"recursive", true}}));
  EXPECT_FALSE(test::exists(company));
  EXPECT_EQ(test::read_file(outside + "/secret.txt"), "outside");
  ASSERT_TRUE(fs("remove", {{"path", "link-out"}, {"baseDir", "appData"}, {"recursive", true}}));
  // The outside folder still exists, so a link left in place would still lead somewhere; the name
  // being gone means the link itself was removed.
  EXPECT_FALSE(test::exists(folders.data + "/link-out"));
  EXPECT_EQ(test::read_file(outside + "/secret.txt"), "outside");
}

TEST_F(FsService, ARecursiveRemovalOverADeniedEntryRemovesNothing) {
  test::write_file(folders.config + "/" + kSecretsKeyFile, "key");
  test::write_file(folders.config + "/settings.json", "{}");
  mkdir((folders.data + "/deep").c_str(), 0700);
  mkdir((folders.data + "/deep/er").c_str(), 0700);
  // Same file name as the key, but in another folder. The denial is tied to the place and not to
  // the name, so this copy must not block the removal of "deep" further down.
  test::write_file(folders.data + "/deep/er/" + kSecretsKeyFile, "not the key");
  struct Case {
    const char* base;
    const char* path;
    std::string denied;
  };
  // An empty path means the base folder itself, and "x/.." comes to the same although x does not
  // exist. Each of these removals would take a denied entry along with its parent folder.
  const Case cases[] = {
      {"appConfig", "", folders.config + "/" + kSecretsKeyFile},
      {"appLocalData", "", folders.local_data + "/EBWebView"},
      {"appData", "x/..", folders.data + "/EBWebView"},
  };
  for (const Case& c : cases) {
    auto r = fs("remove", {{"path", c.path}, {"baseDir", c.base}, {"recursive", true}});
    ASSERT_FALSE(r.ok()) << c.base;
    // The message must name the entry that stands in the way and not the folder that was asked
    // for, so the expected text is built from the full denied path.
    EXPECT_NE(r.error().find("may not reach \"" + c.denied + "\""), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("nothing was removed"), std::string::npos) << r.error();
  }
  // The neighbours of the denied entries must be intact as well. A removal that deleted as it went
  // and stopped at the denied entry would already have taken some of them, so the tree has to be
  // checked before the first deletion.
  EXPECT_EQ(test::read_file(folders.config + "/" + kSecretsKeyFile), "key");
  EXPECT_EQ(test::read_file(folders.config + "/settings.json"), "{}");
  EXPECT_EQ(test::read_file(folders.data + "/EBWebView/Cookies"), "cookies");
  EXPECT_EQ(test::read_file(folders.data + "/inside.txt"), "inside");
  // A denied name elsewhere, and a link to a denied folder, are no obstacle.
  symlink((folders.data + "/EBWebView").c_str(), (folders.data + "/deep/web").c_str());
  // The tree now holds a file with the key's name and a link to the denied folder. Removing the
  // link does not touch what it points to, so neither may block the call.
  ASSERT_TRUE(fs("remove", {{"path", "deep"}, {"baseDir", "appData"}, {"recursive", true}}));
  EXPECT_FALSE(test::exists(folders.data + "/deep"));
  EXPECT_EQ(test::read_file(folders.data + "/EBWebView/Cookies"), "cookies");
}

TEST_F(FsService, OperationsAndTheirFailureTexts) {
  Json at = {{"baseDir", "appData"}};
  // Works on a copy, so the shared arguments stay as they are. Members in extra win over those of
  // the same name.
  auto with = [&](Json extra) {
    Json a = at;
    a.update(extra);
    return a;
  };
  ASSERT_TRUE(fs("mkdir", with({{"path", "a/b"}, {"recursive", true}})));
  // A recursive mkdir accepts a folder that is already there; the same call without the flag,
  // next, reports that it exists.
  ASSERT_TRUE(fs("mkdir", with({{"path", "a/b"}, {"recursive", true}})));
  EXPECT_EQ(fs("mkdir", with({{"path", "a/b"}})).error(), "File exists (os error 17)");
  EXPECT_EQ(fs("mkdir", with({{"path", "x/y"}})).error(), "No such file or directory (os error 2)");
  ASSERT_TRUE(fs("write_text", with({{"path", "a/t.txt"}, {"text", "one\r\ntwo ✓\n\nthree"}})));
  EXPECT_EQ(fs("read_text", with({{"path", "a/t.txt"}})).value(), "one\r\ntwo ✓\n\nthree");
  // Lines end at either \n or \r\n and the ending is removed, so the text written above gives four
  // entries, the third of them empty. The whole-text read before it keeps the line ends as they
  // were.
  EXPECT_EQ(fs("read_text_lines", with({{"path", "a/t.txt"}})).value(), Json::array({"one", "two ✓", "", "three"}));
  EXPECT_EQ(fs("read_text", with({{"path", "a/missing"}})).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(fs("read_text", with({{"path", "a"}})).error(), "Is a directory (os error 21)");
  // Writing does not create missing parent folders; callers have to use mkdir first.
  EXPECT_EQ(fs("write_text", with({{"path", "no/such/t.txt"}, {"text", "x"}})).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(fs("exists", with({{"path", "a/t.txt"}})).value(), true);
  // The path goes through a regular file, which the system reports as an error of its own kind.
  // For this operation it simply means that nothing is there.
  EXPECT_EQ(fs("exists", with({{"path", "a/t.txt/deeper"}})).value(), false);
  ASSERT_TRUE(fs("copy", {{"from", "a/t.txt"}, {"fromBaseDir", "appData"}, {"to", "a/c.txt"}, {"toBaseDir", "appData"}}));
  EXPECT_EQ(test::read_file(folders.data + "/a/c.txt"), "one\r\ntwo ✓\n\nthree");
  // The comparison includes the order, so the listing has to come sorted by name and not as the
  // folder happens to store it.
  EXPECT_EQ(fs("read_dir", with({{"path", "a"}})).value(),
            Json::parse(R"([{"name":"b","isFile":false,"isDirectory":true,"isSymlink":false},
                            {"name":"c.txt","isFile":true,"isDirectory":false,"isSymlink":false},
                            {"name":"t.txt","isFile":true,"isDirectory":false,"isSymlink":false}])"));
  // Without the recursive flag a folder that still has entries is left alone. The number in the
  // text is Linux's own error number.
  EXPECT_EQ(fs("remove", with({{"path", "a"}})).error(), "Directory not empty (os error 39)");
  EXPECT_EQ(fs("remove", with({{"path", "a/missing"}})).error(), "No such file or directory (os error 2)");
  ASSERT_TRUE(fs("remove", with({{"path", "a/c.txt"}})));
  EXPECT_FALSE(test::exists(folders.data + "/a/c.txt"));
  // Without a base folder a relative path has nothing to start from, and it must not fall back to
  // the working directory of the process.
  EXPECT_NE(fs("read_text", {{"path", "relative.txt"}}).error().find("relative"), std::string::npos);
  EXPECT_EQ(fs("read_text", with({{"path", "x"}, {"baseDir", "desktop"}})).error(), "Unknown base folder \"desktop\".");
  EXPECT_EQ(fs("write_text", with({{"path", "x"}})).error(), "missing argument \"text\"");
}

TEST_F(FsService, BytesAndBadTextCrossTheBridgeSafely) {
  std::string bytes;
  // Covers each byte value from 0 to 255, so zero bytes, line ends and bytes that are not valid
  // UTF-8 all pass through the encoding. The two bytes added below are invalid wherever they
  // stand.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  test::write_file(folders.data + "/bin", bytes + "\xff\xfe");
  auto b64 = fs("read_file", {{"path", "bin"}, {"baseDir", "appData"}});
  ASSERT_TRUE(b64);
  EXPECT_EQ(platform::base64_decode(b64->get<std::string>()).value(), bytes + "\xff\xfe");
  // The byte ff cannot occur in UTF-8, and c3 announces a second byte that "(" is not. Each
  // becomes one replacement character, and the "(" after the broken start is kept.
  test::write_file(folders.data + "/bad.txt", "ok\xff\xc3(end");
  auto text = fs("read_text", {{"path", "bad.txt"}, {"baseDir", "appData"}});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get<std::string>(), "ok\xEF\xBF\xBD\xEF\xBF\xBD(end");
  // The JSON library throws on dumping a string that is not valid UTF-8. A reply with raw file
  // bytes in it would therefore fail only later, when it is sent.
  EXPECT_NO_THROW(text->dump());
  mkdir((folders.data + "/names").c_str(), 0700);
  // Linux allows any byte but zero and the slash in a file name, so names need the same repair as
  // contents.
  test::write_file(folders.data + "/names/\xff.txt", "");
  auto listing = fs("read_dir", {{"path", "names"}, {"baseDir", "appData"}});
  ASSERT_TRUE(listing);
  EXPECT_NO_THROW(listing->dump());
}

TEST_F(FsService, ARewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  std::string file = folders.data + "/private.json";
  test::write_file(file, "{}");
  // Narrower than the mode a new file usually gets, so losing it in a rewrite would show.
  chmod(file.c_str(), 0600);
  ASSERT_TRUE(fs("write_text", {{"path", "private.json"}, {"baseDir", "appData"}, {"text", "{\"a\":1}"}}));
  struct stat st {};
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto listing = fs("read_dir", {{"path", ""}, {"baseDir", "appData"}});
  // The listing covers the folder of the rewritten file; a temporary file forgotten there would
  // carry this ending.
  for (const auto& e : listing.value()) EXPECT_EQ(e["name"].get<std::string>().find(".tmp"), std::string::npos);
}

TEST_F(FsService, ATextInPiecesIsWrittenOnlyWhenWholeAndOnlyInTurn) {
  const std::string file = folders.data + "/pieces.json";
  test::write_file(file, "old");
  // Sends one piece of a longer text. The id ties the pieces of one write together, index counts
  // from 0, and last asks for the text to be written.
  auto piece = [&](const std::string& id, int index, bool last, const std::string& text) {
    return fs("write_text", {{"path", "pieces.json"}, {"baseDir", "appData"}, {"text", text},
                             {"piece", {{"id", id}, {"index", index}, {"last", last}}}});
  };
  ASSERT_TRUE(piece("a", 0, false, "one "));
  ASSERT_TRUE(piece("a", 1, false, "two "));
  // Two pieces have been accepted, yet the old content still stands: nothing may reach the file
  // before the last piece.
  EXPECT_EQ(test::read_file(file), "old");
  ASSERT_TRUE(piece("a", 2, true, "three"));
  EXPECT_EQ(test::read_file(file), "one two three");

  // A write abandoned half-way is dropped by the next one's first piece.
  ASSERT_TRUE(piece("b", 0, false, "stale "));
  // The new id starts a write of its own, so the result must be "fresh text" without the "stale "
  // of the write before.
  ASSERT_TRUE(piece("c", 0, false, "fresh "));
  ASSERT_TRUE(piece("c", 1, true, "text"));
  EXPECT_EQ(test::read_file(file), "fresh text");

  struct Case {
    const char* what;
    // The id, the index and the last flag of each piece, in sending order.
    std::vector<std::tuple<std::string, int, bool>> pieces;
  };
  for (const Case& c : {Case{"a gap", {{"d", 0, false}, {"d", 2, true}}},
                        Case{"a piece twice", {{"e", 0, false}, {"e", 1, false}, {"e", 1, true}}},
                        Case{"another id", {{"f", 0, false}, {"g", 1, true}}},
                        Case{"no first piece", {{"h", 1, true}}}}) {
    bool failed = false;
    // It does not matter which piece of a faulty series is refused, as long as one of them is; the
    // file check below then makes sure that the rest did not get written.
    for (const auto& [id, index, last] : c.pieces) failed |= !piece(id, index, last, "x").ok();
    EXPECT_TRUE(failed) << c.what;
    EXPECT_EQ(test::read_file(file), "fresh text") << c.what;
  }
  // The id is a number, and index and last are absent. A malformed piece must get an error of its
  // own and not be taken for a plain whole write.
  auto bad = fs("write_text", {{"path", "pieces.json"}, {"baseDir", "appData"}, {"text", "x"}, {"piece", {{"id", 1}}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "\"piece\" must be {id, index, last}");
  // A text complete in a single piece, so nothing is wrong with the series; sending pieces must
  // not be a way around the scope.
  EXPECT_FALSE(fs("write_text", {{"path", "/etc/pieces"}, {"text", "x"}, {"piece", {{"id", "z"}, {"index", 0}, {"last", true}}}}));
}

TEST_F(FsService, ATextLongerThanAPieceIsReadInPiecesOfTheSameFile) {
  const std::string file = folders.data + "/long.json";
  // The last value ends with the first two bytes of a three-byte character, cut off before the
  // quote. The umlaut, the check mark and the emoji take two, three and four bytes, so small
  // pieces are likely to cut through characters.
  const std::string text = "{\"title\": \"Prüfe ✓ 😀\", \"bad\": \"\xe2\x82\"}";
  test::write_file(file, text);
  // The limit is larger than the file, so the reply is a plain string, as without pieceBytes. It
  // serves as the reference for the pieces below.
  auto small = fs("read_text", {{"path", "long.json"}, {"baseDir", "appData"}, {"pieceBytes", 1024}});
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small.value(), "{\"title\": \"Prüfe ✓ 😀\", \"bad\": \"\xef\xbf\xbd\"}") << "one piece: the text itself";

  auto opened = fs("read_text", {{"path", "long.json"}, {"baseDir", "appData"}, {"pieceBytes", 16}});
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(opened.value().is_object());
  // Counts the bytes of the file on disk. The repaired text is one byte longer here, since the two
  // stray bytes become one three-byte replacement character, so a reader must not expect the
  // pieces to add up to this size.
  EXPECT_EQ(opened.value()["size"], text.size());
  // A save replacing the file meanwhile changes nothing in what is read.
  ASSERT_TRUE(fs("write_text", {{"path", "long.json"}, {"baseDir", "appData"}, {"text", "replaced"}}));
  std::string joined;
  // The number of pieces comes from the opening reply, and the indexes run from 0 to one below it.
  for (std::uint64_t i = 0; i < opened.value()["pieces"].get<std::uint64_t>(); ++i) {
    auto piece = fs("read_piece", {{"id", opened.value()["id"]}, {"index", i}});
    ASSERT_TRUE(piece) << piece.error();
    joined += piece.value().get<std::string>();
  }
  // If a character were cut at a piece border and each half repaired on its own, replacement
  // characters would appear that the whole text does not have.
  EXPECT_EQ(joined, small.value().get<std::string>());

  // A limit of 8 is below what the command accepts, while 16 is accepted above. A number sent as
  // text is refused and not converted.
  for (const Json& bad : {Json{{"pieceBytes", 8}}, Json{{"pieceBytes", "1024"}}}) {
    Json args = {{"path", "long.json"}, {"baseDir", "appData"}};
    args.update(bad);
    EXPECT_FALSE(fs("read_text", args)) << bad.dump();
  }
  EXPECT_FALSE(fs("read_text", {{"path", "/etc/passwd"}, {"pieceBytes", 16}}));
  // An id that no reading has handed out must fail instead of returning an empty text, which a
  // caller could mistake for the end.
  EXPECT_FALSE(fs("read_piece", {{"id", "nothing"}, {"index", 0}}));
}

// A company value as JSON.stringify(v) and JSON.stringify(v, null, 2) give it, made by
//   node -e 'const v = {...}; console.log(JSON.stringify(v)); console.log(JSON.stringify(v, null, 2))'
const std::string kCompactCompany =
    R"j({"tasks":[{"id":"t-1","title":"Prüfe \"Angebot\" ✓","tags":[],"done":false},{"id":"t-2","title":"[a, b]","tags":["x"]}],"settings":{},"n":[1.5,null]})j";
// The same value as kCompactCompany, compared byte for byte: empty arrays and objects stay on one
// line, and there is no line end after the last bracket. The title "[a, b]" and the escaped quotes
// are there because a layout that counts brackets or commas without following strings would break
// on them.
const std::string kTwoSpaceCompany = R"j({
  "tasks": [
    {
      "id": "t-1",
      "title": "Prüfe \"Angebot\" ✓",
      "tags": [],
      "done": false
    },
    {
      "id": "t-2",
      "title": "[a, b]",
      "tags": [
        "x"
      ]
    }
  ],
  "settings": {},
  "n": [
    1.5,
    null
  ]
})j";

TEST_F(FsService, ACompanyFileIsReadInJsonLinesPiecesEvenWhenAskedForOutOfTurn) {
  test::write_file(folders.data + "/company.json", kTwoSpaceCompany);
  const Json args = {{"path", "company.json"}, {"baseDir", "appData"}, {"jsonLines", true}};
  Json whole = args;
  // Larger than the file, so the text comes back with its indentation even though jsonLines is
  // set; the compact form applies only to reading in pieces.
  whole["pieceBytes"] = 4096;
  auto small = fs("read_text", whole);
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small.value(), kTwoSpaceCompany) << "one piece: the text as it is";

  Json in_pieces = args;
  in_pieces["pieceBytes"] = 16;
  auto opened = fs("read_text", in_pieces);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened.value()["jsonLines"], true);
  // The size is again that of the file on disk, although the pieces carry a shorter, compact text.
  EXPECT_EQ(opened.value()["size"], kTwoSpaceCompany.size());
  const std::uint64_t count = opened.value()["pieces"].get<std::uint64_t>();
  ASSERT_GT(count, 10u);
  std::vector<std::string> pieces(count);
  // The pool may take the second of two under way first.
  for (std::uint64_t i = 0; i < count; i += 2) {
    // Asks for 1 before 0, then 3 before 2, and so on. With an odd count the last pair has only
    // its first member, and the missing one is skipped.
    for (std::uint64_t index : {i + 1, i}) {
      if (index >= count) continue;
      auto piece = fs("read_piece", {{"id", opened.value()["id"]}, {"index", index}});
      ASSERT_TRUE(piece) << piece.error();
      // Stored by index, since the order of asking is not the order of the text.
      pieces[index] = piece.value().get<std::string>();
    }
  }
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  // Characters beyond ASCII come as escapes, which the page's JSON.parse reads back.
  EXPECT_EQ(joined, R"j({"tasks":[
{"id":"t-1","title":"Pr\u00fcfe \"Angebot\" \u2713","tags":[],"done":false},
{"id":"t-2","title":"[a, b]","tags":["x"]}
],"settings":{},"n":[
1.5,
null
]})j");

  Json not_a_flag = in_pieces;
  // A text is not accepted for the flag, and the error names the argument instead of the flag
  // being ignored.
  not_a_flag["jsonLines"] = "yes";
  auto bad = fs("read_text", not_a_flag);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid argument \"jsonLines\": expected true or false");
}

TEST_F(FsService, CompactJsonIsWrittenInTwoSpacesWholeOrInPieces) {
  const std::string file = folders.data + "/company.json";
  // The piece is optional, so one helper covers both ways of writing; without it the text counts
  // as complete.
  auto write = [&](const std::string& text, bool indent, std::optional<Json> piece = std::nullopt) {
    Json args = {{"path", "company.json"}, {"baseDir", "appData"}, {"text", text}, {"jsonIndent", indent}};
    if (piece) args["piece"] = *piece;
    return fs("write_text", args);
  };
  ASSERT_TRUE(write(kCompactCompany, true));
  EXPECT_EQ(test::read_file(file), kTwoSpaceCompany);

  // In pieces of seven bytes, the third before the second: the cuts fall
  // inside strings, between a key and its colon, after open brackets.
  test::write_file(file, "old");
  std::vector<std::string> pieces;
  // The first pieces are {"tasks then ":[{"id then ":"t-1" so a cut leaves a string open in one
  // piece and closes it in the next. The layout therefore has to carry its state from piece to
  // piece.
  for (std::size_t at = 0; at < kCompactCompany.size(); at += 7) pieces.push_back(kCompactCompany.substr(at, 7));
  auto tag = [&](std::size_t index) {
    return Json{{"id", "a"}, {"index", index}, {"last", index + 1 == pieces.size()}};
  };
  ASSERT_TRUE(write(pieces[0], true, tag(0)));
  // Arrives before piece 1 and must be kept until that one is there, not refused and not laid out
  // early.
  ASSERT_TRUE(write(pieces[2], true, tag(2)));
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    // Already sent above; sending it a second time would be a repeated piece.
    if (i == 2) continue;
    auto r = write(pieces[i], true, tag(i));
    ASSERT_TRUE(r) << r.error();
    if (i + 1 < pieces.size()) {
      EXPECT_EQ(test::read_file(file), "old");
    }
  }
  // The result must equal the whole write above to the byte, so where the cuts fell leaves no
  // trace in the file.
  EXPECT_EQ(test::read_file(file), kTwoSpaceCompany);
}

TEST_F(FsService, JsonThatIsNotCompleteOrPiecesThatDisagreeLeaveTheFileAsItWas) {
  const std::string file = folders.data + "/company.json";
  test::write_file(file, kTwoSpaceCompany);
  // An indent without a value leaves the member out altogether, which the cases below treat
  // differently from sending false.
  auto piece = [&](const std::string& id, int index, bool last, const std::string& text, std::optional<bool> indent) {
    Json args = {{"path", "company.json"}, {"baseDir", "appData"}, {"text", text},
                 {"piece", {{"id", id}, {"index", index}, {"last", last}}}};
    if (indent) args["jsonIndent"] = *indent;
    return fs("write_text", args);
  };
  const std::string incomplete =
      "the text to write is not complete JSON (it ends inside a string or with a bracket open or unmatched); "
      "nothing was written";
  const std::string disagree =
      "the pieces of this text do not all say the same jsonIndent; the text was dropped and nothing was written";
  struct Case {
    const char* what;
    std::vector<std::tuple<bool, std::string, std::optional<bool>>> pieces;  // last, text, jsonIndent
    std::string error;
  };
  // In the first case the pieces join to {"a":[1,2] with the outer brace still open. In the
  // second, the backslash at the start of the later piece escapes the quote, so the string never
  // closes and the brackets in it do not count. The last two cases differ only in which piece
  // carries jsonIndent.
  for (const Case& c : {
           Case{"a bracket left open", {{false, "{\"a\":[1,", true}, {true, "2]", true}}, incomplete},
           Case{"ends inside a string", {{false, "{\"a\":\"]}", true}, {true, "\\\"}", true}}, incomplete},
           Case{"a close bracket that matches nothing", {{false, "{\"a\":1}", true}, {true, "]", true}}, incomplete},
           Case{"a later piece without jsonIndent", {{false, "{\"a\":", true}, {true, "1}", std::nullopt}}, disagree},
           Case{"a later piece with it", {{false, "{\"a\":", false}, {true, "1}", true}}, disagree},
       }) {
    // Keeps the first error only. A later piece of a text already dropped could fail for another
    // reason and hide the one that is tested.
    std::optional<std::string> error;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const auto& [last, text, indent] = c.pieces[i];
      // The description doubles as the id, so each case is a write of its own and nothing is
      // carried over from the one before.
      auto r = piece(c.what, static_cast<int>(i), last, text, indent);
      if (!r && !error) error = r.error();
    }
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(test::read_file(file), kTwoSpaceCompany) << c.what;
  }
  // The same check holds for a text sent in one call, not only for pieces.
  auto whole =
      fs("write_text", {{"path", "company.json"}, {"baseDir", "appData"}, {"text", "{\"a\":[1"}, {"jsonIndent", true}});
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), incomplete);
  EXPECT_EQ(test::read_file(file), kTwoSpaceCompany);
  // The refused writes above must not leave a temporary file behind either, whether they failed at
  // the first piece or at the last.
  auto listing = fs("read_dir", {{"path", ""}, {"baseDir", "appData"}});
  ASSERT_TRUE(listing);
  for (const auto& e : listing.value()) EXPECT_EQ(e["name"].get<std::string>().find(".tmp"), std::string::npos);
}

TEST_F(FsService, KeyedPiecesReuseTheRunsOfTheWriteBefore) {
  const std::string file = folders.data + "/company.json";
  // Takes the whole piece object, because these cases vary its optional members key, reuse and
  // builtOn.
  auto piece = [&](const Json& tag, const std::string& text) {
    return fs("write_text",
              {{"path", "company.json"}, {"baseDir", "appData"}, {"text", text}, {"jsonIndent", true}, {"piece", tag}});
  };
  // The tasks apart from what is around them.
  const std::size_t tasks_at = kCompactCompany.find('[') + 1;
  // The head ends with the opening bracket of the tasks and the rest starts with the closing one,
  // so the middle is just the elements with the comma between them. The three parts together give
  // the full text again.
  const std::size_t tasks_end = kCompactCompany.find("],\"settings\"");
  const std::string head = kCompactCompany.substr(0, tasks_at);
  const std::string tasks = kCompactCompany.substr(tasks_at, tasks_end - tasks_at);
  const std::string rest = kCompactCompany.substr(tasks_end);
  // This write names its runs by key. A later write can then refer to "head" or "tasks", while the
  // last piece has no key and has to be sent again.
  ASSERT_TRUE(piece({{"id", "a"}, {"index", 0}, {"last", false}, {"key", "head"}}, head));
  ASSERT_TRUE(piece({{"id", "a"}, {"index", 1}, {"last", false}, {"key", "tasks"}}, tasks));
  ASSERT_TRUE(piece({{"id", "a"}, {"index", 2}, {"last", true}}, rest));
  EXPECT_EQ(test::read_file(file), kTwoSpaceCompany);
  // Repeats the write under a new id on top of an earlier one. The head is sent in full, the tasks
  // only as a key with reuse and an empty text. It returns at the first piece that fails, so the
  // caller sees the error of the piece that was refused.
  auto again = [&](const std::string& id, const std::string& built_on) -> Result<Json> {
    auto first = piece({{"id", id}, {"index", 0}, {"last", false}, {"key", "head"}, {"builtOn", built_on}}, head);
    if (!first) return first;
    auto run = piece({{"id", id}, {"index", 1}, {"last", false}, {"key", "tasks"}, {"reuse", true}}, "");
    if (!run) return run;
    return piece({{"id", id}, {"index", 2}, {"last", true}}, rest);
  };
  auto reused = again("b", "a");
  ASSERT_TRUE(reused) << reused.error();
  // The tasks were not sent this time, so their text in the file can only come from the runs kept
  // from write "a".
  EXPECT_EQ(test::read_file(file), kTwoSpaceCompany);

  // A whole text written since leaves nothing to build on.
  ASSERT_TRUE(fs("write_text",
                 {{"path", "company.json"}, {"baseDir", "appData"}, {"text", kCompactCompany}, {"jsonIndent", true}}));
  // Names "b", the latest write in pieces, and is refused all the same, because the whole write in
  // between replaced the file those runs belonged to.
  auto refused = again("c", "b");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the earlier write this text builds on is not at hand; nothing was written");
  EXPECT_EQ(test::read_file(file), kTwoSpaceCompany);

  struct Case {
    const char* what;
    Json members;
    std::string error;  // empty: written
  };
  // The members are laid over a piece that is complete in itself, with index 0 and last set, so a
  // refusal can only come from them. Null counts as absent and lets the write through; an empty
  // key does not.
  for (const Case& c : {
           Case{"null members, as none", {{"key", nullptr}, {"reuse", nullptr}, {"builtOn", nullptr}}, ""},
           Case{"an empty key", {{"key", ""}}, "\"piece.key\" must be a text that is not empty"},
           Case{"a key that is no text", {{"key", 1}}, "\"piece.key\" must be a text that is not empty"},
           Case{"reuse that is no flag", {{"key", "k"}, {"reuse", "yes"}}, "\"piece.reuse\" must be true or false"},
           Case{"reuse without a key", {{"reuse", true}}, "\"piece.reuse\" needs \"piece.key\", the run it reuses"},
           Case{"builtOn that is no text", {{"builtOn", 5}}, "\"piece.builtOn\" must be the id of an earlier write"},
       }) {
    Json tag = {{"id", "d"}, {"index", 0}, {"last", true}};
    tag.update(c.members);
    auto r = piece(tag, kCompactCompany);
    EXPECT_EQ(r ? "" : r.error(), c.error) << c.what;
    EXPECT_EQ(test::read_file(file), kTwoSpaceCompany) << c.what;
  }
}

TEST_F(FsService, TheFirstWriteMayBuildOnTheFileAsItWasRead) {
  const std::string file = folders.data + "/company.json";
  // Opens a reading in pieces and returns its id, which a later write may name in builtOn. It
  // checks with EXPECT because ASSERT returns without a value, which a lambda with a result does
  // not allow.
  auto open_reading = [&](bool blocks) {
    Json args = {{"path", "company.json"}, {"baseDir", "appData"}, {"jsonLines", true}, {"pieceBytes", 16}};
    // One record to a block, so the two tasks become two blocks that can be reused separately.
    if (blocks) args["blockRecords"] = 1;
    auto opened = fs("read_text", args);
    EXPECT_TRUE(opened) << opened.error();
    return opened ? opened.value()["id"].get<std::string>() : std::string();
  };
  // The page's blocks of one task each: the first kept, the second changed.
  const std::string head = R"j({"tasks":[)j";
  // Starts with the comma that separates it from the block before, because the first block is
  // reused and nothing else would supply it.
  const std::string second = R"j(,{"id":"t-2","title":"[a, b] (again)","tags":["x"]})j";
  const std::string rest = R"j(],"settings":{},"n":[1.5,null]})j";
  // Writes the text in four pieces on top of a reading: the head, the first task by reuse, the
  // changed second task, and the rest. Each step runs only if the one before succeeded, so the
  // first error is what comes back.
  auto write_on = [&](const std::string& id, const std::string& built_on) -> Result<Json> {
    auto piece = [&](const Json& tag, const std::string& text) {
      return fs("write_text",
                {{"path", "company.json"}, {"baseDir", "appData"}, {"text", text}, {"jsonIndent", true}, {"piece", tag}});
    };
    Result<Json> r = piece({{"id", id}, {"index", 0}, {"last", false}, {"builtOn", built_on}}, head);
    // The key is the member's name in its quotes, then # and the number of the block from 0. The
    // page did not choose this key in an earlier write; it comes from the reading, so both sides
    // have to form it in the same way.
    if (r) r = piece({{"id", id}, {"index", 1}, {"last", false}, {"key", "\"tasks\"#0"}, {"reuse", true}}, "");
    if (r) r = piece({{"id", id}, {"index", 2}, {"last", false}, {"key", "\"tasks\"#1"}}, second);
    if (r) r = piece({{"id", id}, {"index", 3}, {"last", true}}, rest);
    return r;
  };
  // Head and first task taken from the compact text, then the changed task and the rest: the same
  // text that the pieces and the reused block should add up to.
  const std::string changed = kCompactCompany.substr(0, kCompactCompany.find(",{\"id\":\"t-2\"")) + second + rest;
  ASSERT_TRUE(fs("write_text",
                 {{"path", "company.json"}, {"baseDir", "appData"}, {"text", changed}, {"jsonIndent", true}}));
  // The expected result is what a whole write of that text produces, so a reused block must be
  // indistinguishable from one laid out afresh.
  const std::string changed_laid_out = test::read_file(file);
  const std::string gone = "the earlier write this text builds on is not at hand; nothing was written";

  struct Case {
    const char* what;
    bool blocks;
    std::function<void()> after_read;
    std::string error;  // empty: written
  };
  for (const Case& c : {
           Case{"read with blocks", true, nullptr, ""},
           Case{"read without blocks", false, nullptr, gone},
           Case{"replaced since it was read", true,
                [&] {
                  test::write_file(folders.data + "/copy.json", kTwoSpaceCompany);
                  // Puts another file with the very same bytes in place. The write must still be
                  // refused, so a reading is tied to the file it opened and not to matching
                  // content.
                  ASSERT_EQ(rename((folders.data + "/copy.json").c_str(), file.c_str()), 0);
                },
                gone},
       }) {
    SCOPED_TRACE(c.what);
    // The first case changes the file, so each one starts again from the original.
    test::write_file(file, kTwoSpaceCompany);
    const std::string id = open_reading(c.blocks);
    // An empty function counts as false, so cases without such a step go straight on to the write.
    if (c.after_read) c.after_read();
    auto written = write_on("w", id);
    EXPECT_EQ(written ? "" : written.error(), c.error);
    EXPECT_EQ(test::read_file(file), c.error.empty() ? changed_laid_out : kTwoSpaceCompany);
  }
}

TEST_F(FsService, LeftoversOfAKilledWriterGoWhenTheFolderIsNextWritten) {
  struct Leftover {
    const char* name;
    int age_seconds;
    char kind;  // 'f' file, 'd' folder, 'l' link
    bool kept;
  };
  // The first two go, because name and age both fit. The second belongs to another file, so the
  // sweep covers the whole folder and not only leftovers of the file being written. The ages show
  // that 5 seconds is too young and 120 is old enough. The other rows each miss one part of the
  // pattern or are not regular files.
  const Leftover leftovers[] = {
      {".ormex-data.json.a1b2c3d4e5.tmp", 120, 'f', false},
      {".other.json.zzzzzzzzzz.tmp", 3600, 'f', false},
      {".ormex-data.json.0123456789.tmp", 5, 'f', true},      // young: maybe a write in progress
      {".ormex-data.json.A1B2C3D4E5.tmp", 120, 'f', true},    // not the writer's digits
      {".ormex-data.json.a1b2c3.tmp", 120, 'f', true},        // too short a suffix
      {"ormex-data.json.a1b2c3d4e5.tmp", 120, 'f', true},     // no leading dot
      {"..a1b2c3d4e5.tmp", 120, 'f', true},                   // no name
      {".ormex-data.json.a1b2c3d4e5.tmp.bak", 120, 'f', true},
      {".dir.a1b2c3d4e5.tmp", 120, 'd', true},
      {".link.a1b2c3d4e5.tmp", 120, 'l', true},
  };
  mkdir((folders.data + "/c1").c_str(), 0700);
  for (const Leftover& l : leftovers) {
    std::string path = folders.data + "/c1/" + l.name;
    if (l.kind == 'd') mkdir(path.c_str(), 0700);
    if (l.kind == 'f') test::write_file(path, "half");
    if (l.kind == 'l') symlink((folders.data + "/inside.txt").c_str(), path.c_str());
    // The first entry is the access time and the second the modification time; both are set back
    // by the same amount.
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= l.age_seconds;
    times[1] = times[0];
    // Done after the entry is created, since creating it sets the time to now. The flag ages the
    // link itself; without it the time of inside.txt would change and the link would stay young.
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  // An ordinary write in the same folder sets off the sweep; there is no separate command for it.
  ASSERT_TRUE(fs("write_text", {{"path", "c1/ormex-data.json"}, {"baseDir", "appData"}, {"text", "{}"}}));
  for (const Leftover& l : leftovers) {
    struct stat st {};
    // lstat looks at the entry itself, so the link row does not depend on its target.
    EXPECT_EQ(lstat((folders.data + "/c1/" + l.name).c_str(), &st) == 0, l.kept) << l.name;
  }
  EXPECT_EQ(test::read_file(folders.data + "/c1/ormex-data.json"), "{}");
  EXPECT_EQ(test::read_file(folders.data + "/inside.txt"), "inside");
}

TEST_F(FsService, AReaderNeverSeesAPartialFile) {
  // The contents differ in both letter and length, so a cut file, an empty one or a mixture of the
  // two matches neither.
  const std::string a(300000, 'A'), b(500000, 'B');
  std::string file = folders.data + "/atomic.txt";
  test::write_file(file, a);
  // Shared with the reading thread, hence atomic. The reader only counts and leaves the judgement
  // to the main thread.
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad{0};
  std::thread reader([&] {
    while (!done) {
      // Opens the file by its path on each turn, so the reads fall before, between and during the
      // replacements.
      std::string seen = test::read_file(file);
      ++reads;
      if (seen != a && seen != b) ++bad;
    }
  });
  for (int i = 0; i < 150; ++i) {
    // Even turns write b and odd turns a, so the content changes each time, starting from the a
    // written above.
    ASSERT_TRUE(fs("write_text", {{"path", "atomic.txt"}, {"baseDir", "appData"}, {"text", i % 2 ? a : b}}));
  }
  // Must come before the join, because the reader stops only when it sees this flag.
  done = true;
  reader.join();
  // Without a single read the count of bad ones would be zero as well and prove nothing.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(bad.load(), 0);
}

// Run as a child process by the next test: writes one of two large contents
// over the target again and again until it is killed.
TEST(AtomicWriterChild, DISABLED_WritesUntilKilled) {
  const char* target = std::getenv("ORMEX_ATOMIC_TARGET");
  if (!target) GTEST_SKIP() << "runs only as the child of WriterKilledMidWrite";  // run by hand
  // 8 and 6 MiB, large enough that a kill has a good chance of falling in the middle of a write,
  // and different in length so that the two can be told apart.
  const std::string a(8 << 20, 'A'), b(6 << 20, 'B');
  // The loop has no end of its own; it stops when the parent kills the process or when a write
  // fails.
  for (int i = 0;; ++i) ASSERT_TRUE(platform::atomic_write(target, i % 2 ? a : b));
}

TEST(AtomicWrite, WriterKilledMidWriteLeavesTheOldOrTheNewFile) {
  test::TempDir dir;
  std::string target = dir / "data.json";
  // Starts with one of the child's two contents, so a round in which the child is killed before
  // its first write still finds a whole file.
  test::write_file(target, std::string(8 << 20, 'A'));
  // The fixed seed gives the same series of delays on each run; where in a write the kill falls
  // still varies with the machine.
  std::mt19937 rng(42);
  for (int round = 0; round < 8; ++round) {
    test::Child writer({test::self_path(), "--gtest_filter=AtomicWriterChild.*", "--gtest_also_run_disabled_tests"}, {{"ORMEX_ATOMIC_TARGET", target}});
    // The remainder lies between 0 and 119, so the child gets 30 to 149 ms, part of which goes
    // into starting up.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + rng() % 120));
    writer.kill_now();
    // Waits until the process is really gone, so nothing can still be writing while the file is
    // read.
    writer.wait();
    std::string seen = test::read_file(target);
    // Either content is right, since the kill may fall before or after the replacement. The file
    // is not reset between rounds, so each one goes on from what the last kill left.
    bool whole = seen == std::string(8 << 20, 'A') || seen == std::string(6 << 20, 'B');
    EXPECT_TRUE(whole) << "round " << round << ": " << seen.size() << " bytes";
  }
}

}  // namespace
}  // namespace ormex
