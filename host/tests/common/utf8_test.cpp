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
