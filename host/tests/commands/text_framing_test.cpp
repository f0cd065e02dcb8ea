// UTF-8 handling and line framing, without processes.
#include <gtest/gtest.h>

#include "line_splitter.h"
#include "utf8.h"

namespace ormex {
namespace {

TEST(Utf8, DecodeLossyReplacesEachMaximalInvalidPart) {
  const std::pair<std::string, std::string> rows[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                                  // cut sequence: one replacement
      {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                      // 4 bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},      // surrogate: each byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                      // overlong
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [in, out] : rows) {
    EXPECT_EQ(utf8::decode_lossy(in), out);
    EXPECT_EQ(utf8::is_valid(in), in == out);
  }
}

TEST(Utf8, BoundariesTrimAndTail) {
  const std::string text = "a\xC3\xA9" "b";  // a é b: é at bytes 1-2
  EXPECT_EQ(utf8::floor_boundary(text, 2), 1u);
  EXPECT_EQ(utf8::ceil_boundary(text, 2), 3u);
  EXPECT_EQ(utf8::floor_boundary(text, 99), text.size());
  EXPECT_EQ(utf8::trim(" \t\xE3\x80\x80x y\xC2\xA0\n"), "x y");
  EXPECT_EQ(utf8::trim("\xE2\x80\x83"), "");
  EXPECT_TRUE(utf8::is_blank("\xC2\x85\xE2\x80\xA8 "));
  EXPECT_FALSE(utf8::is_blank("\xE2\x80\x8B"));  // zero-width space is not white space
  EXPECT_EQ(utf8::tail("ab\xC3\xA9", 2), "\xC3\xA9");
  EXPECT_EQ(utf8::tail("ab\xC3\xA9", 1), "");
}

TEST(Utf8, BlankTrackerFollowsCharactersAcrossChunks) {
  utf8::BlankTracker blanks;
  blanks.add("  \xE3");  // first byte of U+3000
  EXPECT_FALSE(blanks.blank());  // incomplete for now
  blanks.add("\x80\x80\n");
  EXPECT_TRUE(blanks.blank());
  blanks.add("\xE2\x80");
  blanks.add("\x8B");  // U+200B: not white space
  EXPECT_FALSE(blanks.blank());
}

std::vector<std::string> split(LineSplitter& splitter, const std::vector<std::string>& chunks,
                               LineSplitter::Outcome* last = nullptr) {
  std::vector<std::string> lines;
  for (const auto& chunk : chunks) {
    const auto outcome = splitter.feed(chunk, [&](std::string_view line) {
      lines.emplace_back(line);
      return true;
    });
    if (last) *last = outcome;
    if (outcome != LineSplitter::Outcome::more) break;
  }
  return lines;
}

TEST(LineSplitter, SplitsJoinsAndStripsCarriageReturns) {
  LineSplitter s(100);
  EXPECT_EQ(split(s, {"a\nb", "c\r\n\n", "d\r", "\ne"}), (std::vector<std::string>{"a", "bc", "", "d"}));
  EXPECT_EQ(s.finish(), "e");
  EXPECT_EQ(s.finish(), std::nullopt);
}

TEST(LineSplitter, LineOverTheCapStops) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> rows[] = {
      {{"0123456789"}, {}},                       // exactly the cap, unfinished: still fine
      {{"01234", "56789", "\n"}, {"0123456789"}},  // exactly the cap, finished
  };
  for (const auto& [chunks, lines] : rows) {
    LineSplitter s(10);
    auto outcome = LineSplitter::Outcome::more;
    EXPECT_EQ(split(s, chunks, &outcome), lines);
    EXPECT_EQ(outcome, LineSplitter::Outcome::more);
  }
  LineSplitter s(10);
  auto outcome = LineSplitter::Outcome::more;
  EXPECT_EQ(split(s, {"ok\n0123456", "78901"}, &outcome), std::vector<std::string>{"ok"});
  EXPECT_EQ(outcome, LineSplitter::Outcome::too_long);
}

TEST(LineSplitter, HandlerCanStop) {
  LineSplitter s(100);
  std::vector<std::string> seen;
  const auto outcome = s.feed("a\nb\nc\n", [&](std::string_view line) {
    seen.emplace_back(line);
    return line != "b";
  });
  EXPECT_EQ(outcome, LineSplitter::Outcome::stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace ormex
