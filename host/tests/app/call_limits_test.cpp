/*
 * Checks the text of a call against a nesting limit and a size limit before anything parses it
 * into values. The function under test returns an empty text for an accepted call and the refusal
 * sentence otherwise. Messages are built to land exactly on a limit and then one step past it, so
 * an error of one in either count shows up.
 */
#include "call_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace ormex {
namespace {

// A message whose arguments hold `levels` nested arrays below the args object.
std::string message_with_depth(int levels, const std::string& inner = "1") {
  return R"({"cmd":"events.emit","args":{"event":"e","payload":)" + std::string(levels, '[') + inner +
         std::string(levels, ']') + "}}";
}

// The args object is itself level one, so 255 arrays inside it make 256 levels and pass, while 256
// arrays make 257. In the last row the text ends after the escaped backslash, so its 300 brackets
// count: 1 + 10 + 300 = 311 levels.
TEST(CallLimits, DepthCountsOnlyBracketsOutsideTexts) {
  const std::string too_deep = "The call's arguments are nested deeper than 256 levels; it was refused.";
  struct Row {
    const char* what;
    std::string text;
    bool refused;
  };
  const Row rows[] = {
      {"a plain call", R"({"cmd":"app.name","args":{}})", false},
      {"arguments 256 levels deep", message_with_depth(255), false},
      {"arguments 257 levels deep", message_with_depth(256), true},
      {"100,000 levels", message_with_depth(100000), true},
      {"brackets inside a text", message_with_depth(10, "\"" + std::string(1000, '[') + "\""), false},
      {"an escaped quote does not end a text", message_with_depth(10, R"("\")" + std::string(300, '[') + "\""), false},
      {"an escaped backslash does end it",
       message_with_depth(10, R"("\\",)" + std::string(300, '[') + std::string(300, ']')), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(refuse_call_text(row.text), row.refused ? too_deep : "") << row.what;
  }
}

TEST(CallLimits, SizeIsTheMessageTextsBytes) {
  std::string at_limit = R"({"cmd":"fs.write_text","args":{"text":")";
  // The 3 leaves room for the closing quote and two braces, which brings the message to exactly
  // kMaxCallBytes.
  at_limit += std::string(kMaxCallBytes - at_limit.size() - 3, 'x') + "\"}}";
  ASSERT_EQ(at_limit.size(), kMaxCallBytes);
  EXPECT_EQ(refuse_call_text(at_limit), "");
  // Inserting before those three closing characters keeps the JSON well formed and only one byte
  // longer.
  at_limit.insert(at_limit.size() - 3, "x");
  EXPECT_EQ(refuse_call_text(at_limit), "The call's arguments are larger than 64 MiB; it was refused.");
}

TEST(CallLimits, LongTextsTakenOutOfTheMessageStillCount) {
  const std::string rest = R"({"cmd":"fs.write_text","args":{"text":null}})";
  // The second argument stands for bytes that are no longer in the message; both parts together
  // may reach the limit but not pass it.
  EXPECT_EQ(refuse_call_text(rest, kMaxCallBytes - rest.size()), "");
  EXPECT_EQ(refuse_call_text(rest, kMaxCallBytes - rest.size() + 1), "The call's arguments are larger than 64 MiB; it was refused.");
}

}  // namespace
}  // namespace ormex
