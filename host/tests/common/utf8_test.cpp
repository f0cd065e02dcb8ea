// Lossy decoding, character boundaries and white space of UTF-8 text.
#include <gtest/gtest.h>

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

// Plain ASCII is checked a word at a time: a character must be judged the
// same wherever it falls against those words, at the start, across a word's
// edge or in the last bytes.
TEST(Utf8, ValidityDoesNotDependOnWhereTheCharacterFalls) {
  struct Row {
    std::string bytes;
    bool valid;
  };
  const Row rows[] = {
      {"\xC3\xA9", true},
      {"\xE2\x80\x94", true},
      {"\xF0\x9F\x98\x80", true},
      {std::string("\0", 1), true},  // valid, but not for a C string
      {"\xFF", false},
      {"\x80", false},  // a continuation byte alone
      {"\xE2\x82", false},
      {"\xED\xA0\x80", false},
      {"\xC0\xAF", false},
      {"\xF4\x90\x80\x80", false},
  };
  for (const Row& row : rows) {
    const bool nul = row.bytes.find('\0') != std::string::npos;
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after = 0; after <= 17; ++after) {
        const std::string text = std::string(before, 'a') + row.bytes + std::string(after, 'b');
        SCOPED_TRACE(testing::Message() << before << " + " << testing::PrintToString(row.bytes) << " + " << after);
        EXPECT_EQ(utf8::is_valid(text), row.valid);
        EXPECT_EQ(utf8::is_valid_without_nul(text), row.valid && !nul);
      }
    }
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

}  // namespace
}  // namespace ormex
