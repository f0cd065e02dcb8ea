#pragma once
// UTF-8 helpers for text that comes from child processes and sockets: lossy
// decoding, cuts on character boundaries and Unicode white space.
#include <cstddef>
#include <string>
#include <string_view>

namespace ormex::utf8 {

// Replaces every invalid sequence with U+FFFD, one per maximal invalid subpart
// (the rule browsers and most runtimes follow).
std::string decode_lossy(std::string_view bytes);

bool is_valid(std::string_view bytes);
// Valid and without NUL: what GLib's check accepts, and what the engine takes
// as a C string without cutting it short.
bool is_valid_without_nul(std::string_view bytes);

// For valid UTF-8: the largest character boundary at or below `index`, and
// the smallest at or after it (both clamped to the text's length).
std::size_t floor_boundary(std::string_view text, std::size_t index);
std::size_t ceil_boundary(std::string_view text, std::size_t index);

// Unicode White_Space.
bool is_space(char32_t c);
// True for an empty text or one made only of white space (valid UTF-8).
bool is_blank(std::string_view text);
// The text without white space at either end (valid UTF-8).
std::string_view trim(std::string_view text);

// Keeps only the last `max_bytes` of `text`, starting at a character boundary.
std::string_view tail(std::string_view text, std::size_t max_bytes);

// Follows a byte stream chunk by chunk and tells whether everything seen so
// far decodes to white space only, without keeping the stream.
class BlankTracker {
 public:
  void add(std::string_view chunk);
  // True while every byte seen decodes to white space; a sequence still
  // incomplete counts as not blank.
  bool blank() const { return blank_ && carry_.empty(); }

 private:
  std::string carry_;
  bool blank_ = true;
};

}  // namespace ormex::utf8
