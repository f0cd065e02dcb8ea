/*
 * Checks, decodes, cuts and trims UTF-8. `sequence_at` holds the rules for a well-formed sequence,
 * and both the validity check and the lossy decoder step through their input with it. The trimming
 * and boundary functions look only at lead and continuation bits, so they rely on text that is
 * already valid. `BlankTracker` joins the two sides: it decodes each chunk first and then asks
 * whether the result is blank, carrying an unfinished sequence over to the next chunk.
 */
#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace ormex::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or 0 with `invalid_len` set to
// how many bytes form the maximal invalid subpart.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& invalid_len) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t need = 0;
  // The range allowed for the next continuation byte. Some leads narrow it for the second byte: E0
  // and F0 to shut out overlong forms, ED to shut out surrogates, F4 to stay at or below U+10FFFF.
  unsigned char lower = 0x80, upper = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lower = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    need = 2;
  } else if (b == 0xED) {
    need = 2, upper = 0x9F;
  } else if (b == 0xF0) {
    need = 3, lower = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else if (b == 0xF4) {
    need = 3, upper = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or anything from F5 up can start no sequence, so it is
    // invalid by itself.
    invalid_len = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) {
      // The text ends inside the sequence. E2 82 at the very end gives 2, so the decoder writes
      // one replacement for both bytes.
      invalid_len = j - i;
      return 0;
    }
    const auto c = static_cast<unsigned char>(s[j]);
    if (c < lower || c > upper) {
      // The offending byte is not counted, so it is looked at again as a possible start: E2 82 41
      // becomes one replacement followed by "A".
      invalid_len = j - i;
      return 0;
    }
    // A narrowed range holds for the second byte only; later ones may be anything from 80 to BF.
    lower = 0x80, upper = 0xBF;
  }
  return need + 1;
}

// The shift leaves just the payload bits of the lead byte, then each continuation byte adds six.
// E2 80 89 has length 3: the lead gives 2, and the result is U+2009. The caller makes sure that
// `len` bytes are there.
char32_t code_point(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (len == 1) return b;
  char32_t c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Trusts the lead byte and checks nothing after it; a continuation byte would also come out as 2,
// so this is meant for valid text.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// Whether the bytes are UTF-8 (holding no NUL unless `nul_allowed`). Text
// through the bridge is megabytes at a time and nearly all ASCII: eight bytes
// are checked at a step until one is not plain ASCII, then that character.
bool valid(std::string_view s, bool nul_allowed) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 8) {
      std::uint64_t w;
      // Copied rather than read through a cast pointer, because `i` may stand at any alignment.
      std::memcpy(&w, s.data() + i, 8);
      // For ASCII words, (w - kOnes) & ~w & kHigh is non-zero exactly when a byte is 0.
      if ((w & kHigh) == 0 && (nul_allowed || ((w - kOnes) & ~w & kHigh) == 0)) {
        i += 8;
        continue;
      }
    }
    if (s[i] == '\0' && !nul_allowed) return false;
    std::size_t bad = 0;
    const std::size_t len = sequence_at(s, i, bad);
    if (!len) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
  // Most text is valid already, and is copied whole.
  if (is_valid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t len = sequence_at(bytes, i, bad);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
  return out;
}

bool is_valid(std::string_view bytes) { return valid(bytes, true); }

bool is_valid_without_nul(std::string_view bytes) { return valid(bytes, false); }

// In "é" (C3 A9) index 1 falls inside the character: this gives 0 and `ceil_boundary` gives 2.
std::size_t floor_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size()) return text.size();
  while (index > 0 && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) --index;
  return index;
}

std::size_t ceil_boundary(std::string_view text, std::size_t index) {
  while (index < text.size() && (static_cast<unsigned char>(text[index]) & 0xC0) == 0x80) ++index;
  return index < text.size() ? index : text.size();
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t len = sequence_length(static_cast<unsigned char>(text[begin]));
    // The length test comes first, because a sequence cut off by the end of the text would make
    // `code_point` read past it.
    if (begin + len > text.size() || !is_space(code_point(text, begin, len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  // Walks back one character at a time and never passes `begin`, so a text of white space only
  // ends up empty.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::size_t len = end - start;
    if (len != sequence_length(static_cast<unsigned char>(text[start])) || !is_space(code_point(text, start, len)))
      break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string_view tail(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Rounding the cut up keeps the result within `max_bytes`. For "aé" (3 bytes) and a limit of 1
  // the cut moves from 2 to 3, and the result is empty.
  return text.substr(ceil_boundary(text, text.size() - max_bytes));
}

void BlankTracker::add(std::string_view chunk) {
  // One visible character settles the answer for good, so later chunks are not even stored.
  if (!blank_) return;
  carry_.append(chunk);
  // Hold back a sequence that the next chunk may complete.
  std::size_t complete = carry_.size();
  // Looks back for the last lead byte; three bytes suffice because a sequence has at most four. A
  // chunk ending in E2 80 finds E2 at `back` 2, needs 3 bytes, and so holds those two back.
  for (std::size_t back = 1; back <= 3 && back <= carry_.size(); ++back) {
    const auto b = static_cast<unsigned char>(carry_[carry_.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    if (b >= 0xC0 && sequence_length(b) > back) complete = carry_.size() - back;
    break;
  }
  const std::string decoded = decode_lossy(std::string_view(carry_).substr(0, complete));
  // Invalid bytes decode to U+FFFD, which is not white space, so they end the blank state too.
  if (!is_blank(decoded)) blank_ = false;
  carry_.erase(0, complete);
  if (!blank_) carry_.clear();
}

}  // namespace ormex::utf8
