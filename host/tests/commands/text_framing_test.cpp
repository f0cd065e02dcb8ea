// Line framing, without processes.
#include <gtest/gtest.h>

#include "line_splitter.h"

namespace ormex {
namespace {

// Feeds the chunks in order and collects the delivered lines. It stops at the first outcome other
// than more, so last holds the outcome of the last chunk fed and stays untouched when there are no
// chunks.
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
  // "b" waits for "c" and comes out as "bc"; the second line feed in that chunk gives the empty
  // line. After "d" the carriage return and its line feed arrive in different chunks, yet the
  // return is still dropped.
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
  // Seven characters are held after "ok", and five more make 12, over the cap of 10 although no
  // line feed has come.
  EXPECT_EQ(split(s, {"ok\n0123456", "78901"}, &outcome), std::vector<std::string>{"ok"});
  EXPECT_EQ(outcome, LineSplitter::Outcome::too_long);
}

TEST(LineSplitter, HandlerCanStop) {
  LineSplitter s(100);
  std::vector<std::string> seen;
  const auto outcome = s.feed("a\nb\nc\n", [&](std::string_view line) {
    seen.emplace_back(line);
    // "b" is recorded before the handler returns false, so it is in seen while "c" is never
    // delivered.
    return line != "b";
  });
  EXPECT_EQ(outcome, LineSplitter::Outcome::stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace ormex
