// Long texts in pieces, both ways: pieces read from a file join into exactly
// the whole file decoded lossily wherever the edges fall (in JSON lines too,
// asked for out of turn); pieces written land in order in the temporary file
// of an atomic write; and the bounds on what pending texts may hold, how long
// they may wait and how far ahead a piece may be made, on a clock of the
// test's own.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_layout.h"
#include "test_support.h"
#include "text_pieces.h"
#include "utf8.h"

namespace ormex {
namespace {

using namespace std::chrono_literals;
using platform::PieceLimits;
using platform::PieceReads;
using platform::PieceTag;
using platform::PieceWrites;
using test::names_in;

// Every piece of the file at `path`, in order, joined.
std::string read_in_pieces(PieceReads& reads, const std::string& path, std::uint64_t piece_bytes) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const std::string bytes = test::read_file(path);
  auto opened = reads.open(std::move(fd), bytes.size(), piece_bytes);
  // ASSERT_TRUE needs a function that returns void, so the checks in this helper record a failure
  // and carry on.
  EXPECT_TRUE(opened) << opened.error();
  std::string joined;
  for (std::uint64_t i = 0; i < opened->pieces; ++i) {
    auto piece = reads.piece(opened->id, i);
    EXPECT_TRUE(piece) << piece.error();
    if (piece) joined += piece.value();
  }
  return joined;
}

TEST(TextPieces, PiecesReadJoinIntoTheWholeFileDecodedLossilyWhereverTheEdgesFall) {
  test::TempDir dir;
  const std::string path = dir / "text.json";
  PieceReads reads;
  // Characters of every length, and invalid UTF-8 of every kind, at every
  // offset against the edges: the piece sizes run over all remainders.
  const std::vector<std::string> samples = {
      "{\"title\": \"plain ascii text that runs on\"}",
      "Prüfe \"Angebot\" ✓ 😀 €",
      std::string(15, 'a') + "😀" + std::string(14, 'b') + "✓" + "é",
      "lone \x80\x80\x80\x80\x80 continuations \xbf",
      "cut short \xe2\x82 then \xf0\x9f\x98 and \xc3",
      "overlong \xc0\xaf \xe0\x80\x80 surrogate \xed\xa0\x80 past max \xf4\x90\x80\x80 \xff\xfe",
      "\x80\x80\x80 starts inside a character",
  };
  for (const std::string& sample : samples) {
    // Repeating the sample sets its end against its own start, so a sequence cut short at the end
    // is followed by more text, and the same characters fall at several offsets.
    std::string text;
    for (int i = 0; i < 4; ++i) text += sample;
    test::write_file(path, text);
    const std::string whole = utf8::decode_lossy(text);
    // Eight sizes in a row, 16 to 23, move each edge along byte by byte, past the longest UTF-8
    // sequence of four bytes.
    for (std::uint64_t piece_bytes = 16; piece_bytes < 24; ++piece_bytes) {
      EXPECT_EQ(read_in_pieces(reads, path, piece_bytes), whole) << sample << " in pieces of " << piece_bytes;
    }
  }
  // And bytes at random, heavy in lead and continuation bytes.
  std::mt19937 rng(7);
  // Drawn from byte by byte, not character by character, so sequences come out whole, cut short or
  // mixed up.
  const std::string alphabet = "ab\n\"\x80\xbf\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xed\xa0\xff";
  for (int round = 0; round < 200; ++round) {
    std::string text(rng() % 200, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    test::write_file(path, text);
    // Sizes from 16 to 24, with texts of 0 to 199 bytes: some fit in one piece and others need
    // many.
    const std::uint64_t piece_bytes = 16 + rng() % 9;
    ASSERT_EQ(read_in_pieces(reads, path, piece_bytes), utf8::decode_lossy(text)) << "round " << round;
  }
}

// The whole file laid out in JSON lines, then decoded lossily: what the page
// must get from the pieces, once their escapes of characters beyond ASCII
// are read back (without_escapes).
std::string lines_decoded(const std::string& bytes) {
  // The compactor gets all bytes in a single feed, so the reference has no edges that could go
  // wrong. Decoding follows the layout, so invalid bytes pass through the compactor as they are.
  platform::JsonLinesCompactor compactor;
  std::string laid;
  compactor.feed(bytes, laid);
  return utf8::decode_lossy(laid);
}

// Expects a code of at most 0x10FFFF and does not check for surrogates: a lone one is written as
// three bytes like its neighbours. As an example, 0x20AC takes the third branch: 0xE0 | 2, 0x80 |
// 0x02 and 0x80 | 0x2C give E2 82 AC.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Four bytes carry 3, 6, 6 and 6 bits: 0x1F600 splits into 0, 0x1F, 0x18 and 0, giving F0 9F
    // 98 80.
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Every \uXXXX that is an escape (after an even run of backslashes) as the
// character it stands for: the texts of these tests hold none of their own.
std::string without_escapes(const std::string& text) {
  std::string out;
  // True while the character before is a backslash that escapes the next one. In two backslashes
  // followed by u00e9, the first sets it and the second clears it, so the text is copied
  // unchanged.
  bool odd = false;
  auto hex_at = [&](std::size_t i) -> long {
    // Gives the 16-bit unit of a six-character escape at i, or -1 if there is none. The length
    // test comes first, so an index near or past the end is fine, as when the second half of a
    // pair is looked for.
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    if (!std::all_of(text.begin() + i + 2, text.begin() + i + 6, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) return -1;
    return std::stol(text.substr(i + 2, 4), nullptr, 16);
  };
  for (std::size_t i = 0; i < text.size();) {
    const long unit = odd ? -1 : hex_at(i);
    if (unit < 0) {
      odd = text[i] == '\\' && !odd;
      out += text[i++];
      continue;
    }
    // Characters past 0xFFFF are escaped as two units, high then low. A high unit without its low
    // one falls to the branch below and is written alone.
    const long low = unit >= 0xD800 && unit < 0xDC00 ? hex_at(i + 6) : -1;
    if (low >= 0xDC00 && low < 0xE000) {
      // Each half carries ten bits: for d83d and de00, 0x3D << 10 is 0xF400 and the low part is
      // 0x200, so 0x10000 + 0xF400 + 0x200 = 0x1F600. Both escapes are then skipped, 12
      // characters.
      append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00));
      i += 12;
    } else {
      append_utf8(out, static_cast<std::uint32_t>(unit));
      i += 6;
    }
  }
  return out;
}

TEST(TextPieces, PiecesInJsonLinesJoinIntoTheWholeLayoutWhateverOrderThePoolAsksIn) {
  test::TempDir dir;
  const std::string path = dir / "company.json";
  PieceReads reads;
  std::mt19937 rng(11);
  // Structure, strings, escapes and space, among lead and continuation bytes.
  const std::string alphabet = "[[]]{},,:\"\"\\  \n1a\x80\xbf\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff";
  const std::string company =
      "{\n  \"tasks\": [\n    {\"id\": \"t-1\", \"title\": \"Prüfe ✓\"},\n    2\n  ],\n  \"x\": []\n}";
  for (int round = 0; round < 300; ++round) {
    std::string text = company;
    // Every third round keeps the well-formed company; the others use up to 299 random bytes,
    // mostly not valid JSON, which must still be laid out the same in pieces as in one go.
    if (round % 3 != 0) {
      text.assign(rng() % 300, ' ');
      for (char& c : text) c = alphabet[rng() % alphabet.size()];
    }
    test::write_file(path, text);
    const std::uint64_t piece_bytes = 16 + rng() % 9;
    auto opened = reads.open(UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)), text.size(), piece_bytes, true);
    ASSERT_TRUE(opened) << opened.error();
    // Up to three under way, taken by the pool in any order.
    std::vector<std::uint64_t> order;
    // Shuffling inside batches of three keeps each request at most two ahead of the lowest piece
    // outstanding: 3, 4, 5 may be asked for as 5, 3, 4, but 6 comes only after all of them.
    for (std::uint64_t i = 0; i < opened->pieces; i += 3) {
      std::vector<std::uint64_t> batch;
      for (std::uint64_t j = i; j < std::min(opened->pieces, i + 3); ++j) batch.push_back(j);
      std::shuffle(batch.begin(), batch.end(), rng);
      order.insert(order.end(), batch.begin(), batch.end());
    }
    std::vector<std::string> pieces(opened->pieces);
    for (std::uint64_t i : order) {
      auto piece = reads.piece(opened->id, i);
      ASSERT_TRUE(piece) << piece.error();
      // Stored by index, since the order of asking is not the order of the text.
      pieces[i] = piece.value();
    }
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    ASSERT_EQ(without_escapes(joined), lines_decoded(text)) << "round " << round << ", pieces of " << piece_bytes;
  }
  // Each round asked for every piece, which closes a reading; any left open over the 300 rounds
  // would show here.
  EXPECT_EQ(reads.open_readings(), 0u);
}

TEST(TextPieces, PiecesInJsonLinesTakenByThreeWorkersAtOnceAreLaidOutInOrder) {
  test::TempDir dir;
  const std::string path = dir / "company.json";
  std::string text = "{\n  \"tasks\": [";
  for (int i = 0; i < 300; ++i) {
    // The tags hold a comma and a bracket inside strings, which must not be taken for structure
    // even when a piece of 64 bytes begins in the middle of such a string.
    text += std::string(i ? "," : "") + "\n    {\n      \"id\": \"t-" + std::to_string(i) +
            "\",\n      \"tags\": [\"a, b\", \"[\"]\n    }";
  }
  text += "\n  ],\n  \"empty\": [ ]\n}";
  test::write_file(path, text);
  PieceReads reads;
  auto opened = reads.open(UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)), text.size(), 64, true);
  ASSERT_TRUE(opened);
  // Each worker takes the next index as the pool does, so none is more than
  // two ahead of the piece being laid out.
  std::atomic<std::uint64_t> next{0};
  // Both vectors get their full size before the threads start, and each index goes to one worker,
  // so the workers write to separate elements without a lock.
  std::vector<std::string> pieces(opened->pieces);
  std::vector<std::string> errors(opened->pieces);
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      // The atomic increment hands out every index once. Each worker stops at its first index past
      // the end, so the counter finishes three above the number of pieces.
      for (std::uint64_t i = next++; i < opened->pieces; i = next++) {
        auto piece = reads.piece(opened->id, i);
        if (piece) {
          pieces[i] = std::move(piece.value());
        } else {
          // Errors are kept for the main thread, because a fatal assertion in here would leave
          // only this lambda and not the test.
          errors[i] = piece.error();
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  std::string joined;
  for (std::uint64_t i = 0; i < opened->pieces; ++i) {
    ASSERT_EQ(errors[i], "") << "piece " << i;
    joined += pieces[i];
  }
  // The text is plain ASCII, so there are no escapes to read back before comparing.
  EXPECT_EQ(joined, lines_decoded(text));
  EXPECT_EQ(reads.open_readings(), 0u);
}

// A company as the app writes it: English, with a dash or a quote in nearly
// every task's history. Its pieces come in plain ASCII, and say what it says.
TEST(TextPieces, PiecesInJsonLinesOfMostlyAsciiTextComeInAscii) {
  test::TempDir dir;
  const std::string path = dir / "company.json";
  // The emoji is several code points joined together, two of them beyond 0xFFFF, so in ASCII it
  // needs surrogate pairs as well as single escapes.
  nlohmann::json company = {{"employees", {{{"name", "Ana"}, {"emoji", "🧑‍💼"}}}}, {"tasks", nlohmann::json::array()}};
  for (int i = 0; i < 200; ++i) {
    company["tasks"].push_back({{"id", "t-" + std::to_string(i)},
                                {"title", i % 7 ? "Write the report" : "Prüfe das Angebot"},
                                {"history", {"Started working — moved to In Progress", "Produced file “report.md”"}}});
  }
  // dump leaves characters beyond ASCII as raw UTF-8, so the file itself is not ASCII and the
  // pieces have to change it.
  const std::string text = company.dump(2);
  test::write_file(path, text);
  PieceReads reads;
  auto opened = reads.open(UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)), text.size(), 1024, true);
  ASSERT_TRUE(opened);
  std::string joined;
  for (std::uint64_t i = 0; i < opened->pieces; ++i) {
    auto piece = reads.piece(opened->id, i);
    ASSERT_TRUE(piece) << piece.error();
    EXPECT_TRUE(std::all_of(piece->begin(), piece->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << "piece " << i;
    joined += piece.value();
  }
  // The parser reads the escapes back itself, so comparing values shows that neither the layout
  // nor the escaping changed the content.
  EXPECT_EQ(nlohmann::json::parse(joined), company);
}

TEST(TextPieces, APieceInJsonLinesTooFarAheadEndsTheReading) {
  test::TempDir dir;
  const std::string path = dir / "company.json";
  // 213 bytes in all, so pieces of 16 bytes leave indexes well beyond those asked for below.
  const std::string text = "{\"a\": [" + std::string(200, ' ') + "1, 2]}";
  test::write_file(path, text);
  PieceLimits limits;
  limits.max_ahead = 2;
  PieceReads reads(limits);
  auto open_lines = [&] {
    return reads.open(UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)), text.size(), 16, true);
  };
  auto near = open_lines();
  ASSERT_TRUE(near);
  // Piece 2 depends on the layout of 0 and 1, so those are made on the way and kept until they are
  // asked for.
  ASSERT_TRUE(reads.piece(near->id, 2)) << "two made ahead and kept";
  ASSERT_TRUE(reads.piece(near->id, 1));
  ASSERT_TRUE(reads.piece(near->id, 5)) << "two ahead of piece 3, the next to make";

  auto far = open_lines();
  ASSERT_TRUE(far);
  // Nothing has been made in this reading, so the next to make is 0 and index 3 lies one past the
  // limit of two.
  auto refused = reads.piece(far->id, 3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the pieces of this file were asked for out of turn; the reading was ended");
  EXPECT_FALSE(reads.piece(far->id, 0)) << "the reading ended with the fault";
  // The one left is the first reading, which still has pieces to give: the fault ended only the
  // reading it happened in.
  EXPECT_EQ(reads.open_readings(), 1u);
}

TEST(TextPieces, AReadingGivesEachPieceOnceAndEndsWhenIdle) {
  test::TempDir dir;
  const std::string path = dir / "text.json";
  test::write_file(path, std::string(100, 'x'));
  // Time stands still unless the test moves it, so nothing here depends on how fast the test runs.
  auto now = std::chrono::steady_clock::time_point{};
  PieceLimits limits;
  limits.max_readings = 2;
  PieceReads reads(limits, [&] { return now; });
  // The lambda's name hides the system call, hence ::open. 100 bytes in pieces of 40 make three:
  // 40, 40 and 20.
  auto open = [&] { return reads.open(UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), 100, 40); };

  auto a = open();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->pieces, 3u);
  // Without JSON lines the last piece may be asked for first; only asking for the same one again
  // is a fault.
  ASSERT_TRUE(reads.piece(a->id, 2));
  auto twice = reads.piece(a->id, 2);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "the pieces of this file were asked for out of turn; the reading was ended");
  EXPECT_FALSE(reads.piece(a->id, 0)) << "the reading ended with the fault";

  // The failed reading no longer takes a place, so both of the two allowed are free.
  auto b = open();
  auto c = open();
  ASSERT_TRUE(b && c);
  auto third = open();
  ASSERT_FALSE(third) << "only two may be open at once";
  EXPECT_EQ(third.error(), "Too many files are being read in pieces at once (2); try again when one has been read.");
  for (std::uint64_t i = 0; i < 3; ++i) ASSERT_TRUE(reads.piece(b->id, i));
  // This reading stays open beside c, so the sweep below has two to close.
  EXPECT_TRUE(open()) << "a reading whose every piece was given is closed";

  now += 61s;
  reads.sweep();
  EXPECT_EQ(reads.open_readings(), 0u) << "the sweep closes what waited too long";
  auto late = reads.piece(c->id, 0);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(),
            "This file is no longer open for reading in pieces (each piece must be asked for within a minute of the "
            "one before).");
  // Both have to open, which fills the limit of two again; a leftover reading would make the
  // second one fail.
  EXPECT_TRUE(open() && open()) << "the idle readings no longer count";
}

// Shares one folder and one hand-moved clock among the write tests. The writers are locals of each
// test, so they are gone before the folder is removed.
class PieceWriting : public ::testing::Test {
 protected:
  Result<bool> piece(PieceWrites& writes, const std::string& id, std::uint64_t index, bool last, const std::string& text,
                     const std::string& name = "company.json") {
    PieceTag tag;
    tag.id = id;
    tag.index = index;
    tag.last = last;
    return writes.add(dir / name, tag, text);
  }
  // Nothing in the folder but `names`: no temporary file left behind.
  void expect_only(const std::vector<std::string>& names) {
    auto seen = names_in(dir.path());
    std::sort(seen.begin(), seen.end());
    // Compared in order, so callers must list the names sorted.
    EXPECT_EQ(seen, names);
  }

  test::TempDir dir;
  std::chrono::steady_clock::time_point now{};
  // Reads now on each call, so adding to now moves time for a writer that already holds this
  // clock.
  platform::SteadyClock clock = [this] { return now; };
};

TEST_F(PieceWriting, PiecesAheadOfTheirTurnWaitAndTheLastOneMustComeInTurn) {
  test::write_file(dir / "company.json", "old");
  PieceWrites writes({}, clock);
  ASSERT_TRUE(piece(writes, "a", 0, false, "one "));
  ASSERT_TRUE(piece(writes, "a", 2, false, "three "));
  ASSERT_TRUE(piece(writes, "a", 1, false, "two "));
  EXPECT_EQ(test::read_file(dir / "company.json"), "old");
  // Pieces 0, 1 and 2 hold 4 + 4 + 6 bytes. They stay counted after the gap is filled, because the
  // text is pending until its last piece.
  EXPECT_EQ(writes.pending_bytes(), 14u);
  auto done = piece(writes, "a", 3, true, "four");
  ASSERT_TRUE(done && done.value());
  EXPECT_EQ(test::read_file(dir / "company.json"), "one two three four");
  EXPECT_EQ(writes.pending_bytes(), 0u);
  expect_only({"company.json"});

  struct Case {
    const char* what;
    std::vector<std::tuple<std::uint64_t, bool>> pieces;
  };
  // The cases all reuse the id "b": a failure has to clear the text completely, or piece 0 of the
  // next case would not start afresh.
  for (const Case& c : {Case{"the last one early", {{0, false}, {2, true}}},
                        Case{"too far ahead", {{0, false}, {10, false}}},
                        Case{"a waiting piece twice", {{0, false}, {2, false}, {2, false}}},
                        Case{"a written piece again", {{0, false}, {1, false}, {0 + 1, false}}}}) {
    bool failed = false;
    // The |= operator does not short-circuit, so the remaining pieces are still sent after a
    // failure, and none of them may bring the text back.
    for (const auto& [index, last] : c.pieces) failed |= !piece(writes, "b", index, last, "x").ok();
    EXPECT_TRUE(failed) << c.what;
    EXPECT_EQ(test::read_file(dir / "company.json"), "one two three four") << c.what;
    EXPECT_EQ(writes.pending_bytes(), 0u) << c.what;
    expect_only({"company.json"});
  }
}

TEST_F(PieceWriting, APiecePastTheBoundDropsItsTextAndNothingElse) {
  test::write_file(dir / "company.json", "old");
  PieceLimits limits;
  limits.max_pending_bytes = 100;
  PieceWrites writes(limits, clock);
  ASSERT_TRUE(piece(writes, "other", 0, false, std::string(30, 'o'), "other.json"));
  ASSERT_TRUE(piece(writes, "a", 0, false, std::string(40, 'a')));
  ASSERT_TRUE(piece(writes, "a", 2, false, std::string(20, 'a')));  // waits in memory: counts too
  // 30 + 40 + 20 bytes are pending, so 11 more would make 101, one past the bound.
  auto refused = piece(writes, "a", 1, false, std::string(11, 'a'));
  ASSERT_FALSE(refused);
  const std::string why =
      "the texts being written in pieces would hold more than 100 bytes; this one was dropped and nothing was written";
  EXPECT_EQ(refused.error(), why);
  // The 60 bytes of the refused text are released, both the written and the waiting ones.
  EXPECT_EQ(writes.pending_bytes(), 30u) << "the other text is still pending";
  auto later = piece(writes, "a", 3, true, "a");
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), why) << "the dropped text's later pieces say why";
  EXPECT_EQ(test::read_file(dir / "company.json"), "old");

  // 30 + 70 is exactly 100, which is still allowed.
  auto other = piece(writes, "other", 1, true, std::string(70, 'o'), "other.json");
  ASSERT_TRUE(other && other.value()) << "the bound is on what is pending, and there is room again";
  EXPECT_EQ(test::read_file(dir / "other.json"), std::string(100, 'o'));
  expect_only({"company.json", "other.json"});
}

TEST_F(PieceWriting, ATextWhoseNextPieceDoesNotComeWithinAMinuteIsDropped) {
  test::write_file(dir / "company.json", "old");
  PieceWrites writes({}, clock);
  ASSERT_TRUE(piece(writes, "a", 0, false, "fresh "));
  // The wait is counted from the latest piece, not the first: this one, at 59 s, gives the text
  // another minute.
  now += 59s;
  ASSERT_TRUE(piece(writes, "a", 1, false, "text "));
  now += 60s;  // exactly a minute: still waiting
  ASSERT_TRUE(piece(writes, "b", 0, false, "another ", "other.json"));
  now += 1s;
  // Any piece of any text sweeps: the stale text's temporary file goes at once.
  ASSERT_TRUE(piece(writes, "b", 1, false, "file ", "other.json"));
  // Only the second text is left: "another " and "file " are 8 + 5 bytes. The first text's last
  // piece came at 59 s and the clock is at 120 s.
  EXPECT_EQ(writes.pending_bytes(), 13u);
  auto names = names_in(dir.path());
  // Looks for the prefix of one file's temporary names, because the other text is still being
  // written and has a temporary file of its own here.
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind(".company.json.", 0) == 0; }), 0);
  auto late = piece(writes, "a", 2, true, "late");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the next piece of this text did not come within a minute; the text was dropped and nothing was written");
  EXPECT_EQ(test::read_file(dir / "company.json"), "old");

  // A write abandoned half-way goes when the next one of the same file begins.
  ASSERT_TRUE(piece(writes, "c", 0, false, "stale "));
  // Same file under another id, with no time passed: the new write alone drops the old one.
  ASSERT_TRUE(piece(writes, "d", 0, false, "new "));
  auto stale = piece(writes, "c", 1, true, "end");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "a newer write of this file began; this one was dropped");
  auto done = piece(writes, "d", 1, true, "one");
  ASSERT_TRUE(done && done.value());
  EXPECT_EQ(test::read_file(dir / "company.json"), "new one");
  // This text belongs to another file, so it survived the replaced write above and can still
  // finish.
  ASSERT_TRUE(piece(writes, "b", 2, true, "ends", "other.json"));
  expect_only({"company.json", "other.json"});

  // With no other piece to come, the sweep drops it.
  ASSERT_TRUE(piece(writes, "e", 0, false, "left half-way"));
  now += 30s;
  writes.sweep();
  // 30 s is within the minute, so the 13 bytes of the text stay; the next sweep, at 61 s, drops
  // them.
  EXPECT_EQ(writes.pending_bytes(), 13u);
  now += 31s;
  writes.sweep();
  EXPECT_EQ(writes.pending_bytes(), 0u);
  expect_only({"company.json", "other.json"});
  EXPECT_EQ(test::read_file(dir / "company.json"), "new one");
}

}  // namespace
}  // namespace ormex
