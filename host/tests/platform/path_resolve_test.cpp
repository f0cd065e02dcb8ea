// The resolver against a real folder tree with links: a table of paths and
// where they land, and random paths checked against the kernel's own answer
// (realpath, lstat), so that no path the scope admits can land elsewhere.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>

#include "path_resolve.h"
#include "test_support.h"

namespace ormex {
namespace {

using platform::resolve_entry;
using platform::resolve_path;

class PathResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    base = root.path();
    char* real = realpath(base.c_str(), nullptr);
    base = real;
    free(real);
    for (const char* dir : {"allowed", "allowed/in", "outside"}) mkdir((base + "/" + dir).c_str(), 0700);
    test::write_file(base + "/allowed/in/f", "in");
    test::write_file(base + "/allowed/file", "file");
    test::write_file(base + "/outside/secret", "secret");
    symlink((base + "/outside").c_str(), (base + "/allowed/out").c_str());
    symlink("../outside", (base + "/allowed/rel").c_str());
    symlink("in", (base + "/allowed/lin").c_str());
    symlink((base + "/outside/new").c_str(), (base + "/allowed/dang").c_str());
    symlink("loop", (base + "/allowed/loop").c_str());
  }

  // No component of a resolved path may be a link: the kernel would follow it.
  void expect_no_link_in(const std::string& resolved, const std::string& input) {
    std::string prefix;
    size_t at = 1;
    while (at <= resolved.size()) {
      size_t end = resolved.find('/', at);
      if (end == std::string::npos) end = resolved.size();
      std::string part = resolved.substr(at, end - at);
      EXPECT_TRUE(part != "." && part != ".." && !part.empty()) << input << " → " << resolved;
      prefix += "/" + part;
      struct stat st {};
      if (lstat(prefix.c_str(), &st) == 0) EXPECT_FALSE(S_ISLNK(st.st_mode)) << input << " → " << resolved;
      at = end + 1;
    }
  }

  test::TempDir root;
  std::string base;
};

struct Landing {
  const char* path;   // under the test's root
  const char* lands;  // under the test's root; nullptr: refused
};

TEST_F(PathResolve, LandsWhereTheKernelWould) {
  const Landing table[] = {
      {"allowed/x/../out", "outside"},
      {"allowed/x/../out/x", "outside/x"},
      {"allowed/x/y/../../out/secret", "outside/secret"},
      {"allowed/x/../rel/secret", "outside/secret"},
      {"allowed/x/../lin/f", "allowed/in/f"},
      {"allowed/x/../dang", "outside/new"},
      {"allowed/file/../out", "outside"},
      {"allowed//./in/../out", "outside"},
      {"allowed/out/../allowed/in", "allowed/in"},
      {"allowed/lin/../out", "outside"},
      {"allowed/x", "allowed/x"},
      {"allowed/x/y", "allowed/x/y"},
      {"allowed/in/x/..", "allowed/in"},
      {"allowed/loop", nullptr},
  };
  for (const Landing& row : table) {
    auto r = resolve_path(base + "/" + row.path);
    if (!row.lands) {
      ASSERT_FALSE(r.ok()) << row.path;
      EXPECT_EQ(r.error(), "Too many levels of symbolic links (os error 40)");
      continue;
    }
    ASSERT_TRUE(r.ok()) << row.path << ": " << r.error();
    EXPECT_EQ(r.value(), base + "/" + row.lands) << row.path;
  }
}

TEST_F(PathResolve, AnEntryKeepsOnlyItsOwnNameUnresolved) {
  const Landing table[] = {
      {"allowed/out", "allowed/out"},
      {"allowed/x/../out", "allowed/out"},
      {"allowed/x/../out/x", "outside/x"},
      {"allowed/x/../lin/f", "allowed/in/f"},
      {"allowed/dang", "allowed/dang"},
  };
  for (const Landing& row : table) {
    auto r = resolve_entry(base + "/" + row.path);
    ASSERT_TRUE(r.ok()) << row.path << ": " << r.error();
    EXPECT_EQ(r.value(), base + "/" + row.lands) << row.path;
  }
}

// Random walks over the tree's names, "..", "." and missing names. Each
// resolved path holds no link, matches realpath where the kernel can resolve
// the path, and an entry is the very directory entry lstat finds.
TEST_F(PathResolve, RandomPathsAgreeWithTheKernel) {
  const char* names[] = {"in", "out", "rel", "lin", "dang", "file", "f", "secret", "x", "y", "..", ".", "allowed", "outside"};
  std::mt19937 rng(18);
  for (int round = 0; round < 4000; ++round) {
    std::string input = base + "/allowed";
    int length = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < length; ++i) input += "/" + std::string(names[rng() % std::size(names)]);

    auto resolved = resolve_path(input);
    ASSERT_TRUE(resolved.ok()) << input << ": " << resolved.error();
    expect_no_link_in(resolved.value(), input);
    if (char* real = realpath(input.c_str(), nullptr)) {
      EXPECT_EQ(resolved.value(), real) << input;
      free(real);
    }

    // A last name of "." or ".." asks for the folder itself, not an entry.
    std::string last = platform::name_of(input);
    if (last == "." || last == "..") continue;
    auto entry = resolve_entry(input);
    ASSERT_TRUE(entry.ok()) << input << ": " << entry.error();
    expect_no_link_in(platform::parent_of(entry.value()), input);
    struct stat seen {}, found {};
    if (lstat(input.c_str(), &seen) == 0) {
      ASSERT_EQ(lstat(entry.value().c_str(), &found), 0) << input << " → " << entry.value();
      EXPECT_TRUE(seen.st_dev == found.st_dev && seen.st_ino == found.st_ino) << input << " → " << entry.value();
    }
  }
}

}  // namespace
}  // namespace ormex
