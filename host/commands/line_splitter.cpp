/*
 * Cuts a byte stream into lines across calls: feed passes on the lines that end within a chunk and
 * keeps the unfinished tail in partial_, which finish gives up at the end.
 */
#include "line_splitter.h"

#include <utility>

namespace ormex {

LineSplitter::Outcome LineSplitter::feed(std::string_view bytes, const LineHandler& on_line) {
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos) {
      if (partial_.size() + bytes.size() > max_line_) {
        partial_.clear();
        return Outcome::too_long;
      }
      partial_.append(bytes);
      return Outcome::more;
    }
    std::string_view line;
    if (partial_.empty()) {
      line = bytes.substr(0, nl);  // the common case: no copy
    } else {
      partial_.append(bytes.substr(0, nl));
      line = partial_;
    }
    bytes.remove_prefix(nl + 1);
    // Measured before the "\r" goes, so with a cap of 4, "abcd\r\n" counts as 5 and is refused.
    if (line.size() > max_line_) {
      partial_.clear();
      return Outcome::too_long;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool go_on = on_line(line);
    // Cleared only after the call, since line may be a view of partial_.
    partial_.clear();
    if (!go_on) return Outcome::stopped;
  }
  return Outcome::more;
}

std::optional<std::string> LineSplitter::finish() {
  if (partial_.empty()) return std::nullopt;
  return std::exchange(partial_, std::string());
}

}  // namespace ormex
