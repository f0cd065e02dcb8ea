// Characters beyond ASCII written as JSON escapes in the pieces the page
// reads: on a table of pieces, and across the edge between two pieces, where
// a run of backslashes may end one piece and a character begin the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_ascii.h"

namespace ormex {
namespace {

using platform::JsonAsciiEscaper;

std::string escaped(std::vector<std::string> pieces) {
  JsonAsciiEscaper escaper;
  std::string out;
  for (std::string& piece : pieces) {
    escaper.feed(piece);
    out += piece;
  }
  return out;
}

TEST(JsonAscii, CharactersBeyondAsciiAreWrittenAsEscapesWhereThatIsNoLonger) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", R"({"a":"b \\ \" c"})", R"({"a":"b \\ \" c"})"},
      {"a dash and quotes", "{\"change\":\"Started working — moved to “Done”\"}",
       R"({"change":"Started working \u2014 moved to \u201cDone\u201d"})"},
      {"Latin-1", "[\"café\",\"Prüfe\"]", R"(["caf\u00e9","Pr\u00fcfe"])"},
      {"beyond the first plane: a pair", "[\"Ana 🧑‍💼 is the manager\"]", R"(["Ana \ud83e\uddd1\u200d\ud83d\udcbc is the manager"])"},
      {"after an escaped backslash", "[\"a\\\\—\"]", R"(["a\\\u2014"])"},
      {"after an escape that is not one: left", "[\"a\\—\",\"—\"]", "[\"a\\—\",\"\\u2014\"]"},
      {"after three backslashes: left", "[\"a\\\\\\—\"]", "[\"a\\\\\\—\"]"},
      {"mostly another script: left", "[\"Привет, как дела?\"]", "[\"Привет, как дела?\"]"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escaped({c.in}), c.out) << c.name;
}

TEST(JsonAscii, ABackslashRunThatEndsAPieceCountsForTheNext) {
  const std::string next = "— and the rest of it\"]";
  EXPECT_EQ(escaped({"[\"a\\", next}), "[\"a\\— and the rest of it\"]");
  EXPECT_EQ(escaped({"[\"a\\\\", next}), "[\"a\\\\\\u2014 and the rest of it\"]");
  // A piece of backslashes only carries the run on; one left as it is does too.
  EXPECT_EQ(escaped({"[\"a\\", "\\", next}), "[\"a\\\\\\u2014 and the rest of it\"]");
  EXPECT_EQ(escaped({"[\"Привет\\", "\\", next}), "[\"Привет\\\\\\u2014 and the rest of it\"]");
  EXPECT_EQ(escaped({"[\"Привет\\", next}), "[\"Привет\\— and the rest of it\"]");
}

}  // namespace
}  // namespace ormex
