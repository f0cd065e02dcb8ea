#pragma once
// The company file is two-space JSON on disk, a third of it indentation, and
// the bridge moves bytes slowly: the indentation goes on the way to the page
// and comes back on the way to the disk. Both scanners work on bytes as the
// pieces of a text come, carrying their state from one piece to the next, so
// a text laid out in pieces is byte for byte the text laid out whole. Bytes
// inside strings are never touched; neither scanner validates JSON (the
// page's JSON.parse does, and the writer checks only that the text ended).
#include <cstdint>
#include <string>
#include <string_view>

namespace ormex::platform {

// The "JSON lines" layout the page parses while later pieces are still on
// their way: white space outside strings dropped (one space kept where
// dropping it would join two bytes that are neither structural nor white
// space, so `1 2` stays invalid), and a line break after the `[` of each
// non-empty array directly inside the root value, after each comma between
// its elements and after its last element. Such an array when empty is `[]`.
class JsonLinesCompactor {
 public:
  // Appends the layout of the next piece of the text to `out`.
  void feed(std::string_view piece, std::string& out);

 private:
  void feed_step(std::string_view piece, std::string& out);
  char* feed_block(const char* block, const char* end, char* o);

  std::uint64_t depth_ = 0;  // brackets open, counted as they come, never below 0
  bool in_string_ = false;
  bool escaped_ = false;
  bool lines_ = false;         // the container at depth 2 is an array, one element a line
  bool open_pending_ = false;  // its `[` was written; whether it is empty is still to come
  bool word_last_ = false;     // the last byte written outside strings was neither structural nor space
  bool space_ = false;         // white space dropped since then
};

// Compact JSON (as JSON.stringify(value) makes it) laid out exactly as
// JSON.stringify(value, null, 2) lays out the same value.
class JsonIndenter {
 public:
  void feed(std::string_view piece, std::string& out);
  // Whether everything fed so far is a whole text: something other than
  // white space, not ending inside a string, every bracket closed by its own
  // kind and no close bracket without an open one.
  bool complete() const { return seen_ && !in_string_ && open_.empty() && !unmatched_; }
  // Two indenters that compare equal lay out whatever comes next alike: the
  // layout of a piece depends on nothing but this state and the piece.
  bool operator==(const JsonIndenter&) const = default;

 private:
  void feed_step(std::string_view piece, std::string& out);
  char* feed_block(const char* block, const char* end, std::string& out, char* o);
  void close(char bracket);

  std::string open_;  // the open brackets, innermost last
  bool in_string_ = false;
  bool escaped_ = false;
  bool open_pending_ = false;  // an open bracket written; whether it is empty is still to come
  bool word_last_ = false;
  bool space_ = false;
  bool seen_ = false;
  bool unmatched_ = false;
};

// What a write of a text laid out by JsonIndenter fails with when the text
// was not complete at its end.
inline constexpr std::string_view kIncompleteJson =
    "the text to write is not complete JSON (it ends inside a string or with a bracket open or unmatched); "
    "nothing was written";

}  // namespace ormex::platform
