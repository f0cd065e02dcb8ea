// Keyed runs of a text written in pieces: a write that builds on the one
// before sends only the keys of the runs that did not change, and the file is
// byte for byte what a plain write of the whole text gives. Every way a copy
// could differ from that is refused with the text the page knows, the file
// left as it was and no temporary file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "json_layout.h"
#include "keyed_runs.h"
#include "test_support.h"
#include "text_pieces.h"

namespace ormex {
namespace {

using platform::PieceLimits;
using platform::PieceTag;
using platform::PieceWrites;
using test::names_in;

// One run of a company's compact JSON: its key (empty: none), its text, and
// whether the write sends its key alone (the text is then what the earlier
// write sent, and what the file must show).
struct TextRun {
  std::string key;
  std::string text;
  bool reuse = false;
};

TextRun reused(TextRun run) {
  run.reuse = true;
  return run;
}

std::string task(int n, bool changed) {
  return "{\"id\":\"t-" + std::to_string(n) + "\",\"title\":\"Prüfe \\\"Angebot\\\" ✓ " + std::to_string(n) +
         (changed ? " (again)" : "") + "\",\"tags\":[\"a\",\"[b, c]\"],\"hours\":" + std::to_string(n * 7 % 13) +
         ".5,\"done\":" + (n % 2 ? "true" : "false") + ",\"notes\":{},\"links\":[]}";
}

// Tasks [from, to) as the page joins them, a comma before each but the first
// of the company; task `changed` edited.
TextRun tasks(const std::string& key, int from, int to, int changed = -1) {
  std::string text;
  for (int n = from; n < to; ++n) {
    if (n > 0) text += ',';
    text += task(n, n == changed);
  }
  return TextRun{key, text};
}

const TextRun kHead{"head", R"({"tasks":[)"};
const TextRun kTail{"", R"(],"people":[{"name":"Ada","skills":[]}],"settings":{},"n":[1.5,null]})"};

std::string whole_of(const std::vector<TextRun>& runs) {
  std::string text;
  for (const TextRun& run : runs) text += run.text;
  return text;
}

PieceTag tag_of(const std::string& id, const std::string& key = "", bool reuse = false) {
  PieceTag tag;
  tag.id = id;
  tag.key = key;
  tag.reuse = reuse;
  return tag;
}

struct Piece {
  PieceTag tag;
  std::string text;
};

// The pieces of write `id` of `runs`, a run sent afresh cut every `cut` bytes
// (inside strings, numbers and between a key and its colon).
std::vector<Piece> pieces_of(const std::string& id, std::optional<std::string> built_on, const std::vector<TextRun>& runs,
                             std::size_t cut = 97) {
  std::vector<Piece> out;
  for (const TextRun& run : runs) {
    if (run.reuse) {
      out.push_back({tag_of(id, run.key, true), ""});
      continue;
    }
    for (std::size_t at = 0; at < run.text.size(); at += cut) {
      out.push_back({tag_of(id, run.key), run.text.substr(at, cut)});
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i].tag.index = i;
  out.back().tag.last = true;
  out.front().tag.built_on = std::move(built_on);
  return out;
}

// Up to three under way, taken by the pool in any order; the first piece,
// which begins the write, and the last in turn.
std::vector<Piece> ahead_of_turn(std::vector<Piece> pieces, std::mt19937& rng) {
  for (std::size_t i = 1; i + 1 < pieces.size(); i += 3) {
    std::shuffle(pieces.begin() + static_cast<long>(i),
                 pieces.begin() + static_cast<long>(std::min(i + 3, pieces.size() - 1)), rng);
  }
  return pieces;
}

class KeyedRuns : public ::testing::Test {
 protected:
  // Sends `pieces` in the order given; the first failure, or "" once the
  // file is written.
  std::string send(const std::vector<Piece>& pieces, bool indent = true,
                   const std::function<void()>& after_first = nullptr) {
    for (const Piece& p : pieces) {
      auto added = writes->add(path, p.tag, p.text, indent);
      if (!added) return added.error();
      if (p.tag.last && !added.value()) return "the last piece did not write the file";
      if (p.tag.index == 0 && after_first) after_first();
    }
    return "";
  }

  // What a plain write of `text` in one piece, with no keys, gives.
  std::string plain(const std::string& text, bool indent, const std::string& name = "plain.json") {
    PieceWrites fresh;
    PieceTag whole = tag_of("plain");
    whole.last = true;
    auto written = fresh.add(dir / name, whole, text, indent);
    EXPECT_TRUE(written) << written.error();
    const std::string bytes = test::read_file(dir / name);
    unlink((dir / name).c_str());
    return bytes;
  }

  test::TempDir dir;
  const std::string path = dir / "company.json";
  std::unique_ptr<PieceWrites> writes = std::make_unique<PieceWrites>();
};

TEST_F(KeyedRuns, RunsSentAsTheirKeysAloneGiveTheFileOfTheWholeText) {
  const TextRun g0 = tasks("g0", 0, 5), g1 = tasks("g1", 5, 10), g2 = tasks("g2", 10, 15), g3 = tasks("g3", 15, 20);
  const std::vector<TextRun> first = {kHead, g0, g1, g2, g3, kTail};
  // A task changed in one run, a run removed, tasks added in a run of their own.
  const TextRun g1_changed = tasks("g1", 5, 10, 7), g4 = tasks("g4", 20, 23);
  const std::vector<TextRun> second = {reused(kHead), reused(g0), g1_changed, reused(g3), g4, kTail};
  // Runs reused by the write before and runs it sent afresh are its runs in
  // turn; a run may move wherever the layout stands as it stood before it.
  const std::vector<TextRun> third = {reused(kHead), reused(g0), reused(g3),      reused(g1_changed),
                                  reused(g4),    TextRun{"tail", kTail.text}};
  const std::vector<TextRun> fourth = {reused(kHead), reused(g0), reused(g3), reused(g1_changed), reused(g4),
                                   reused(TextRun{"tail", kTail.text})};
  struct Case {
    const char* what;
    bool indent;
    bool ahead;
  };
  std::mt19937 rng(5);
  for (const Case& c : {Case{"laid out, in turn", true, false}, Case{"laid out, pieces ahead of their turn", true, true},
                        Case{"as sent, in turn", false, false}, Case{"as sent, pieces ahead of their turn", false, true}}) {
    SCOPED_TRACE(c.what);
    writes = std::make_unique<PieceWrites>();
    auto in_order = [&](std::vector<Piece> pieces) { return c.ahead ? ahead_of_turn(std::move(pieces), rng) : pieces; };
    ASSERT_EQ(send(in_order(pieces_of("a", std::nullopt, first)), c.indent), "");
    ASSERT_EQ(test::read_file(path), plain(whole_of(first), c.indent));
    ASSERT_EQ(send(in_order(pieces_of("b", "a", second)), c.indent), "");
    EXPECT_EQ(test::read_file(path), plain(whole_of(second), c.indent));
    ASSERT_EQ(send(in_order(pieces_of("c", "b", third)), c.indent), "");
    EXPECT_EQ(test::read_file(path), plain(whole_of(third), c.indent));
    ASSERT_EQ(send(in_order(pieces_of("d", "c", fourth)), c.indent), "");
    EXPECT_EQ(test::read_file(path), plain(whole_of(fourth), c.indent));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"company.json"});
    EXPECT_EQ(writes->pending_bytes(), 0u);
  }
}

TEST_F(KeyedRuns, AReuseThatCouldDifferFromTheWholeTextIsRefusedAndNothingIsWritten) {
  const TextRun g0 = tasks("g0", 0, 5), g1 = tasks("g1", 5, 10), g2 = tasks("g2", 10, 15);
  const std::vector<TextRun> first = {kHead, g0, g1, g2, kTail};
  const std::vector<TextRun> again = {reused(kHead), reused(g0), reused(g1), reused(g2), kTail};
  const std::string gone(platform::kEarlierWriteGone);
  const std::string g0_again =
      "the run \"g0\" came again after another run of this text; the text was dropped and nothing was written";
  const std::string g0_alone =
      "the piece that reuses the run \"g0\" must be the only piece of that run; the text was dropped and nothing was "
      "written";
  const std::string with_text =
      "a piece that reuses a run must have no text of its own; the text was dropped and nothing was written";
  auto set_modified = [&](time_t seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> before;  // after the first write
    std::optional<std::string> built_on;
    std::vector<TextRun> runs;
    std::string error;
    bool indent = true;
    std::function<void(std::vector<Piece>&)> alter = nullptr;
    std::function<void()> after_first = nullptr;  // once the write began
  };
  const std::vector<Case> cases = {
      {"no builtOn", nullptr, std::nullopt, again, gone},
      {"builtOn a write older than the last",
       [&] { ASSERT_EQ(send(pieces_of("a2", std::nullopt, first)), ""); }, "a", again, gone},
      {"a write of the file began since, and was dropped",
       [&] {
         PieceTag began = tag_of("x");
         began.built_on = "a";
         ASSERT_TRUE(writes->add(path, began, "{", true));
       },
       "a", again, gone},
      {"the host started again", [&] { writes = std::make_unique<PieceWrites>(); }, "a", again, gone},
      {"a whole text written since", [&] { writes->forget_runs(path); }, "a", again, gone},
      {"the file replaced by a copy of itself",
       [&] {
         test::write_file(dir / "copy.json", test::read_file(path));
         ASSERT_EQ(rename((dir / "copy.json").c_str(), path.c_str()), 0);
       },
       "a", again, gone},
      {"the file touched", [&] { set_modified(1000000000); }, "a", again, gone},
      {"the file cut short in place once the write began", nullptr, "a", again, gone, true, nullptr,
       [&] { ASSERT_EQ(truncate(path.c_str(), 100), 0); }},
      {"the earlier write laid out and this one not", nullptr, "a", again, gone, false},
      {"a key the earlier write did not have", nullptr, "a", {reused(kHead), reused(TextRun{"g9", ""}), kTail}, gone},
      {"a run reused a bracket deeper", nullptr, "a", {TextRun{"head", R"({"tasks":[[{})"}, reused(g1), kTail}, gone},
      {"a run reused as the first element, where it followed one", nullptr, "a", {reused(kHead), reused(g1), kTail},
       gone},
      {"a run again after another", nullptr, std::nullopt, {kHead, g0, g1, TextRun{"g0", g2.text}, kTail}, g0_again},
      {"a run again after a piece with no key", nullptr, std::nullopt,
       {kHead, g0, TextRun{"", g1.text}, TextRun{"g0", g2.text}, kTail}, g0_again},
      {"a reuse with text of its own", nullptr, "a", again, with_text, true,
       [](std::vector<Piece>& pieces) { pieces[1].text = ",{}"; }},
      {"a reuse followed by more of its run", nullptr, "a", {reused(kHead), reused(g0), TextRun{"g0", ",{}"}, kTail},
       g0_alone},
      {"a reuse after some of its run", nullptr, "a", {reused(kHead), g0, reused(g0), kTail}, g0_alone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writes = std::make_unique<PieceWrites>();
    ASSERT_EQ(send(pieces_of("a", std::nullopt, first)), "");
    if (c.before) c.before();
    std::string untouched = test::read_file(path);
    auto pieces = pieces_of("b", c.built_on, c.runs);
    if (c.alter) c.alter(pieces);
    EXPECT_EQ(send(pieces, c.indent, [&] {
                if (!c.after_first) return;
                c.after_first();
                untouched = test::read_file(path);
              }),
              c.error);
    EXPECT_EQ(test::read_file(path), untouched);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"company.json"});
    EXPECT_EQ(writes->pending_bytes(), 0u);
  }
}

TEST_F(KeyedRuns, RunsComeFromTheFileOpenWhenTheWriteBeganEvenIfItIsReplacedMeanwhile) {
  const std::vector<TextRun> first = {kHead, tasks("g0", 0, 5), tasks("g1", 5, 10), kTail};
  const std::vector<TextRun> second = {reused(kHead), reused(first[1]), tasks("g1", 5, 10, 6), kTail};
  ASSERT_EQ(send(pieces_of("a", std::nullopt, first)), "");
  ASSERT_EQ(send(pieces_of("b", "a", second), true,
                 [&] {
                   test::write_file(dir / "other.json", "{\"replaced\":true}");
                   ASSERT_EQ(rename((dir / "other.json").c_str(), path.c_str()), 0);
                 }),
            "");
  EXPECT_EQ(test::read_file(path), plain(whole_of(second), true));
}

TEST_F(KeyedRuns, TwoFilesWrittenAtOnceEachBuildOnTheirOwnWriteBefore) {
  // Each commit flushes and renames outside the lock and then holds its runs:
  // the other file's pieces go on meanwhile.
  auto saves = [&](const std::string& name, std::string& error) {
    const std::string target = dir / name;
    std::vector<TextRun> runs = {kHead, tasks("g0", 0, 5), tasks("g1", 5, 10), tasks("g2", 10, 15), kTail};
    for (int save = 0; save < 20 && error.empty(); ++save) {
      const std::string id = name + "-" + std::to_string(save);
      std::vector<TextRun> sent = runs;
      if (save > 0) {
        for (std::size_t r = 0; r + 1 < runs.size(); ++r) sent[r] = reused(runs[r]);
        const int group = save % 3;
        runs[1 + group] = tasks("g" + std::to_string(group), 5 * group, 5 * group + 5, 5 * group + save % 5);
        sent[1 + group] = runs[1 + group];
      }
      for (const Piece& p : pieces_of(id, save ? std::optional(name + "-" + std::to_string(save - 1)) : std::nullopt,
                                      sent)) {
        auto added = writes->add(target, p.tag, p.text, true);
        if (!added) error = added.error();
        if (!added) break;
      }
    }
    if (error.empty() && test::read_file(target) != plain(whole_of(runs), true, "plain-" + name)) {
      error = "the file differs from a plain write of the text";
    }
  };
  std::string error_a, error_b;
  std::thread a([&] { saves("a.json", error_a); });
  std::thread b([&] { saves("b.json", error_b); });
  a.join();
  b.join();
  EXPECT_EQ(error_a, "");
  EXPECT_EQ(error_b, "");
}

TEST_F(KeyedRuns, AReusedRunCountsTowardTheBoundAtItsLengthInTheFile) {
  PieceLimits limits;
  limits.max_pending_bytes = 100;
  writes = std::make_unique<PieceWrites>(limits);
  const TextRun a{"a", std::string(60, 'a')}, b{"b", std::string(30, 'b')};
  ASSERT_EQ(send(pieces_of("one", std::nullopt, {a, b}), false), "");
  auto pieces = pieces_of("two", "one", {reused(a), reused(b)});
  ASSERT_TRUE(writes->add(path, pieces[0].tag, "", false));
  EXPECT_EQ(writes->pending_bytes(), 60u) << "the temporary file holds the run";
  ASSERT_TRUE(writes->add(path, pieces[1].tag, "", false));
  EXPECT_EQ(test::read_file(path), a.text + b.text);

  EXPECT_EQ(send(pieces_of("three", "two", {reused(a), TextRun{"c", std::string(41, 'c')}}), false),
            "the texts being written in pieces would hold more than 100 bytes; this one was dropped and nothing was "
            "written");
  EXPECT_EQ(test::read_file(path), a.text + b.text);
  EXPECT_EQ(writes->pending_bytes(), 0u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"company.json"});
}

}  // namespace
}  // namespace ormex
