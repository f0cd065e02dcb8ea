#include "json_ascii.h"

#include <algorithm>
#include <cstdint>

namespace ormex::platform {
namespace {

// The bytes of the UTF-8 sequence that `lead` starts (1 for ASCII and for a
// byte that starts none, which valid UTF-8 never holds).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

void append_escape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                          kHex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

// Whether the text ends in an odd run of backslashes, given whether the text
// before `piece` did.
bool ends_odd(const std::string& piece, bool odd_before) {
  std::size_t run = 0;
  while (run < piece.size() && piece[piece.size() - 1 - run] == '\\') ++run;
  return run == piece.size() ? odd_before != (run % 2 == 1) : run % 2 == 1;
}

}  // namespace

void JsonAsciiEscaper::feed(std::string& piece) {
  unsigned char any = 0;
  for (const char c : piece) any |= static_cast<unsigned char>(c);
  if (any < 0x80) {
    odd_backslashes_ = ends_odd(piece, odd_backslashes_);
    return;
  }
  // Its length escaped against its length at two bytes a character.
  std::size_t escaped = 0, units = 0;
  for (std::size_t i = 0; i < piece.size();) {
    const auto lead = static_cast<unsigned char>(piece[i]);
    const std::size_t n = lead < 0x80 ? 1 : sequence_length(lead);
    escaped += n == 1 ? 1 : n == 4 ? 12 : 6;
    units += n == 4 ? 2 : 1;
    i += n;
  }
  if (escaped > 2 * units) {
    odd_backslashes_ = ends_odd(piece, odd_backslashes_);
    return;
  }
  std::string out;
  out.reserve(escaped);
  bool odd = odd_backslashes_;
  for (std::size_t i = 0; i < piece.size();) {
    const auto lead = static_cast<unsigned char>(piece[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      odd = lead == '\\' && !odd;
      ++i;
      continue;
    }
    const std::size_t n = std::min(sequence_length(lead), piece.size() - i);
    if (odd || n == 1) {
      out.append(piece, i, n);
    } else {
      std::uint32_t code = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(piece[i + k]) & 0x3F);
      if (code > 0xFFFF) {
        code -= 0x10000;
        append_escape(out, 0xD800 + (code >> 10));
        append_escape(out, 0xDC00 + (code & 0x3FF));
      } else {
        append_escape(out, code);
      }
    }
    odd = false;
    i += n;
  }
  odd_backslashes_ = odd;
  piece.swap(out);
}

}  // namespace ormex::platform
