#pragma once
// Newline-delimited framing of a byte stream, with a cap on the length of a
// line so that a peer that never ends its line cannot exhaust memory.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ormex {

class LineSplitter {
 public:
  // Gets each complete line without its "\n" and a "\r" just before it;
  // returns false to stop splitting.
  using LineHandler = std::function<bool(std::string_view line)>;
  enum class Outcome { more, stopped, too_long };

  explicit LineSplitter(std::size_t max_line) : max_line_(max_line) {}

  Outcome feed(std::string_view bytes, const LineHandler& on_line);
  // At the end of the stream: the last line when it had no "\n".
  std::optional<std::string> finish();

 private:
  std::size_t max_line_;
  std::string partial_;
};

}  // namespace ormex
