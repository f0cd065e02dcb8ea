// The runs of a file as it was read: the first write after a company is opened
// sends only the blocks of records that changed, the rest copied from the file
// the page read, and the file is byte for byte what a write of the whole text
// gives. A file the host did not lay out, or not the one read, gives no runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "json_layout.h"
#include "read_runs.h"
#include "test_support.h"
#include "text_pieces.h"

namespace ormex {
namespace {

using platform::FileIdentity;
using platform::HeldWrite;
using platform::PieceTag;
using platform::PieceWrites;

constexpr std::uint64_t kBlock = 4;

std::string task(int n, bool changed = false) {
  return "{\"id\":\"t-" + std::to_string(n) + "\",\"title\":\"Prüfe \\\"[Angebot],\\\" ✓ " + std::to_string(n) +
         (changed ? " (again)" : "") + "\",\"tags\":[\"a\",\"{b, c}\"],\"hours\":" + std::to_string(n * 7 % 13) +
         ".5,\"notes\":{},\"links\":[],\"deep\":[[1,[2]],{\"x\":[]}]}";
}

// One piece of a write: its key (empty: none), and its text, or none when it reuses the key's run.
struct Part {
  std::string key;
  std::string text;
  bool reuse = false;
};

// Tasks [from, to) of `name`'s array as the page sends the block they make: a
// comma before each but the array's first; task `changed` edited.
Part block(const std::string& name, int from, int to, int changed = -1) {
  std::string text;
  for (int n = from; n < to; ++n) {
    if (n > 0) text += ',';
    text += task(n, n == changed);
  }
  return Part{"\"" + name + "\"#" + std::to_string(from / static_cast<int>(kBlock)), text};
}

Part reused(Part run) {
  run.reuse = true;
  return run;
}

Part plain(std::string text) { return Part{"", std::move(text)}; }

std::string whole_of(const std::vector<Part>& runs) {
  std::string text;
  for (const Part& r : runs) text += r.text;
  return text;
}

// A company as the page sends it: two arrays in blocks, an empty one, and members that are not arrays.
std::vector<Part> company(int changed = -1) {
  return {plain(R"({"name":"Co, \"[x]\"","tasks":[)"),
          block("tasks", 0, 4, changed),
          block("tasks", 4, 8, changed),
          block("tasks", 8, 10, changed),
          plain(R"(],"empty":[],"settings":{"tasks":[1,2],"a":"b"},"people":[)"),
          block("people", 0, 3, changed),
          plain(R"(],"n":[]})")};
}

class ReadRuns : public ::testing::Test {
 protected:
  // Writes `text` whole, laid out as the host lays out JSON, and gives the file's identity.
  FileIdentity write_laid_out(const std::string& text) {
    PieceWrites writes;
    PieceTag whole;
    whole.id = "w";
    whole.last = true;
    auto written = writes.add(path, whole, text, true);
    EXPECT_TRUE(written) << written.error();
    return identity();
  }

  FileIdentity identity() const {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return FileIdentity::of(st);
  }

  // Sends `runs` as write `id` built on `built_on`; the first failure, or "".
  std::string send(PieceWrites& writes, const std::string& id, const std::string& built_on,
                   const std::vector<Part>& runs) {
    std::vector<std::pair<PieceTag, std::string>> pieces;
    for (const Part& r : runs) {
      PieceTag tag;
      tag.id = id;
      tag.key = r.key;
      tag.reuse = r.reuse;
      pieces.emplace_back(tag, r.reuse ? "" : r.text);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) pieces[i].first.index = i;
    pieces.front().first.built_on = built_on;
    pieces.back().first.last = true;
    for (const auto& [tag, text] : pieces) {
      auto added = writes.add(path, tag, text, true);
      if (!added) return added.error();
    }
    return "";
  }

  // What the whole text gives, written afresh.
  std::string laid_out(const std::string& text) {
    const std::string other = dir / "whole.json";
    PieceWrites writes;
    PieceTag whole;
    whole.id = "w";
    whole.last = true;
    EXPECT_TRUE(writes.add(other, whole, text, true));
    std::string bytes = test::read_file(other);
    unlink(other.c_str());
    return bytes;
  }

  test::TempDir dir;
  const std::string path = dir / "company.json";
};

TEST_F(ReadRuns, AWriteBuiltOnTheFileAsReadGivesTheFileOfTheWholeText) {
  const FileIdentity read = write_laid_out(whole_of(company()));
  auto held = platform::runs_of_read_file(path, read, "r1", kBlock);
  ASSERT_TRUE(held) << held.error();
  EXPECT_EQ(held->runs.size(), 4u);  // three blocks of tasks, one of people

  // A task changed in the second block; a block moved; one of another array reused.
  std::vector<Part> changed = company(5);
  std::vector<Part> second = {changed[0], reused(changed[1]), changed[2], reused(changed[3]), changed[4],
                             reused(changed[5]), changed[6]};
  PieceWrites writes;
  writes.hold(path, std::move(held.value()));
  ASSERT_EQ(send(writes, "b", "r1", second), "");
  EXPECT_EQ(test::read_file(path), laid_out(whole_of(changed)));
  EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"company.json"});

  // Read again, with the blocks in another order: runs stand wherever the layout stands as it stood.
  auto again = platform::runs_of_read_file(path, identity(), "r2", kBlock);
  ASSERT_TRUE(again) << again.error();
  writes.hold(path, std::move(again.value()));
  std::vector<Part> moved = {changed[0], reused(changed[1]), reused(block("tasks", 8, 10)), reused(changed[2]),
                            changed[4], reused(changed[5]), changed[6]};
  moved[3].text = "," + task(4) + "," + task(5, true) + "," + task(6) + "," + task(7);
  moved[2].text = "," + task(8) + "," + task(9);
  ASSERT_EQ(send(writes, "c", "r2", moved), "");
  EXPECT_EQ(test::read_file(path), laid_out(whole_of(moved)));
}

TEST_F(ReadRuns, AFileNotLaidOutByTheHostOrNotTheOneReadGivesNoRuns) {
  const std::string text = whole_of(company());
  auto replace_with = [&](const std::string& bytes) {
    test::write_file(dir / "other.json", bytes);
    ASSERT_EQ(rename((dir / "other.json").c_str(), path.c_str()), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> make;  // lays the file, read afterwards
    std::function<void()> after_read = nullptr;
  };
  const std::vector<Case> cases = {
      {"compact", [&] { replace_with(text); }},
      {"a line break at the end", [&] { replace_with(laid_out(text) + "\n"); }},
      {"indented by four", [&] {
         std::string four;
         for (char c : laid_out(text)) four += c == ' ' ? std::string("  ") : std::string(1, c);
         replace_with(four);
       }},
      {"cut short", [&] { replace_with(laid_out(text).substr(0, 300)); }},
      // As long as the host's layout, white space elsewhere.
      {"a tab for two spaces", [&] {
         std::string file = laid_out(text);
         file.replace(file.find("\n  \"name\""), 3, "\n\t ");
         replace_with(file);
       }},
      {"a space before a colon", [&] {
         std::string file = laid_out(text);
         file.replace(file.find("\"hours\": "), 9, "\"hours\" :");
         replace_with(file);
       }},
      {"an array twice", [&] { replace_with(laid_out(R"({"tasks":[1,2],"tasks":[3]})")); }},
      {"a root that is an array", [&] { replace_with(laid_out("[[1,2],[3]]")); }},
      {"replaced since it was read", [&] { write_laid_out(text); }, [&] { write_laid_out(text); }},
      {"touched since it was read", [&] { write_laid_out(text); },
       [&] {
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const FileIdentity read = identity();
    if (c.after_read) c.after_read();
    auto held = platform::runs_of_read_file(path, read, "r", kBlock);
    EXPECT_TRUE(!held || held->runs.empty());
  }
}

}  // namespace
}  // namespace ormex
