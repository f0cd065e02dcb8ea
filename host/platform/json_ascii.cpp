#include "json_ascii.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

std::uint64_t word_at(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The first byte at or after `from` that is not ASCII, or the piece's length.
std::size_t next_beyond_ascii(const std::string& piece, std::size_t from) {
  for (; from + 8 <= piece.size(); from += 8) {
    const std::uint64_t high = word_at(piece.data() + from) & kHigh;
    if (high != 0) return from + static_cast<std::size_t>(std::countr_zero(high)) / 8;
  }
  while (from < piece.size() && static_cast<unsigned char>(piece[from]) < 0x80) ++from;
  return from;
}

void append_escape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                          kHex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

// Whether an odd run of backslashes comes right before `at`, the run reaching
// back into the text before `piece` (which ended in an odd run or not) when it
// starts the piece.
bool odd_run_before(const std::string& piece, std::size_t at, bool odd_before) {
  std::size_t run = 0;
  while (run < at && piece[at - 1 - run] == '\\') ++run;
  return run == at ? odd_before != (run % 2 == 1) : run % 2 == 1;
}

}  // namespace

void JsonAsciiEscaper::feed(std::string& piece) {
  // The lead bytes of two-, three- and four-byte characters (and longer),
  // counted eight bytes at a time: shifted left by one, a word moves each
  // byte's bit 6 to its own bit 7.
  std::size_t from2 = 0, from3 = 0, from4 = 0;  // lead bytes from 0xC0, from 0xE0, from 0xF0
  std::size_t pos = 0;
  for (; pos + 8 <= piece.size(); pos += 8) {
    const std::uint64_t w = word_at(piece.data() + pos);
    if ((w & kHigh) == 0) continue;
    const std::uint64_t b6 = w & (w << 1), b5 = b6 & (w << 2), b4 = b5 & (w << 3);
    from2 += std::popcount(b6 & kHigh);
    from3 += std::popcount(b5 & kHigh);
    from4 += std::popcount(b4 & kHigh);
  }
  for (; pos < piece.size(); ++pos) {
    const auto b = static_cast<unsigned char>(piece[pos]);
    from2 += b >= 0xC0;
    from3 += b >= 0xE0;
    from4 += b >= 0xF0;
  }
  const std::size_t n2 = from2 - from3, n3 = from3 - from4, n4 = from4;
  const std::size_t escaped = piece.size() + 4 * n2 + 3 * n3 + 8 * n4;
  const std::size_t units = piece.size() - n2 - 2 * n3 - 2 * n4;
  if (n2 + n3 + n4 == 0 || escaped > 2 * units) {
    odd_backslashes_ = odd_run_before(piece, piece.size(), odd_backslashes_);
    return;
  }
  std::string out;
  out.reserve(escaped);
  std::size_t i = 0;
  for (;;) {
    const std::size_t at = next_beyond_ascii(piece, i);
    out.append(piece.data() + i, at - i);
    if (at == piece.size()) break;
    const bool odd = odd_run_before(piece, at, odd_backslashes_);
    const auto lead = static_cast<unsigned char>(piece[at]);
    const std::size_t n = std::min(sequence_length(lead), piece.size() - at);
    if (odd || n == 1) {
      out.append(piece.data() + at, n);
    } else {
      std::uint32_t code = lead & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(piece[at + k]) & 0x3F);
      if (code > 0xFFFF) {
        code -= 0x10000;
        append_escape(out, 0xD800 + (code >> 10));
        append_escape(out, 0xDC00 + (code & 0x3FF));
      } else {
        append_escape(out, code);
      }
    }
    i = at + n;
  }
  odd_backslashes_ = odd_run_before(piece, piece.size(), odd_backslashes_);
  piece.swap(out);
}

}  // namespace ormex::platform
