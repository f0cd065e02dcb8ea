#include "json_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ormex::platform {
namespace {

// What a byte outside a string is to the layout. A word byte is any other:
// part of a number or a literal, or something that is not JSON at all.
enum Kind : unsigned char { kWord, kSpace, kQuote, kOpen, kClose, kComma, kColon };

constexpr std::array<Kind, 256> kinds() {
  std::array<Kind, 256> k{};
  k[' '] = k['\t'] = k['\n'] = k['\r'] = kSpace;
  k['"'] = kQuote;
  k['{'] = k['['] = kOpen;
  k['}'] = k[']'] = kClose;
  k[','] = kComma;
  k[':'] = kColon;
  return k;
}
constexpr std::array<Kind, 256> kKind = kinds();

// The bytes that end a run of string content: its end, or an escape.
constexpr std::array<bool, 256> string_stops() {
  std::array<bool, 256> s{};
  s['"'] = s['\\'] = true;
  return s;
}
constexpr std::array<bool, 256> kStringStop = string_stops();

constexpr std::array<char, 32> kSpaces = [] {
  std::array<char, 32> a{};
  a.fill(' ');
  return a;
}();

inline unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// How many bytes from `p` on, up to `end`, are string content that goes as
// it is (neither a quote nor a backslash). Sixteen at a time where the
// processor allows: most of a company file's bytes are string content.
// `o` may take sixteen bytes more than the run: the caller's room for the
// rest of the piece is at least that whenever sixteen bytes are left.
inline std::size_t copy_plain_run(const char* p, const char* end, char* o) {
  const char* const from = p;
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (p - from)), v);
    const int stops = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    if (stops != 0) return static_cast<std::size_t>(p - from) + static_cast<std::size_t>(__builtin_ctz(stops));
    p += 16;
  }
#endif
  while (p < end && !kStringStop[byte(*p)]) {
    o[p - from] = *p;
    ++p;
  }
  return static_cast<std::size_t>(p - from);
}

// Past a run of spaces (the indentation of a two-space file), sixteen at a time.
inline const char* skip_spaces(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(' ');
  while (end - p >= 16) {
    const int spaces = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), space));
    if (spaces != 0xFFFF) return p + __builtin_ctz(~spaces);
    p += 16;
  }
#endif
  while (p < end && *p == ' ') ++p;
  return p;
}

// Copies string content from `p` as it is, up to and with the quote that ends
// the string, or to `end`.
inline const char* copy_string(const char* p, const char* end, char*& o, bool& in_string, bool& escaped) {
  while (p < end) {
    if (escaped) {
      *o++ = *p++;
      escaped = false;
      continue;
    }
    const std::size_t run = copy_plain_run(p, end, o);
    p += run;
    o += run;
    if (p == end) break;
    *o++ = *p;
    if (*p++ == '\\') {
      escaped = true;
    } else {
      in_string = false;
      break;
    }
  }
  return p;
}

// Copies a number or literal that starts with `c` (its rest from `p`),
// after the one space kept where white space stood between two words.
inline const char* copy_word(char c, const char* p, const char* end, char*& o, bool& word_last, bool& space) {
  if (space && word_last) *o++ = ' ';
  *o++ = c;
  while (p < end && kKind[byte(*p)] == kWord) *o++ = *p++;
  word_last = true;
  space = false;
  return p;
}

}  // namespace

void JsonLinesCompactor::feed(std::string_view piece, std::string& out) {
  const std::size_t start = out.size();
  // At most two bytes out for each byte in (a kept space before a word, a
  // comma and its line break), and one more for the first, which may also
  // write the line break its array's `[` left pending in the piece before.
  out.resize(start + 2 * piece.size() + 2);
  char* o = out.data() + start;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    if (in_string_) {
      p = copy_string(p, end, o, in_string_, escaped_);
      continue;
    }
    const char c = *p++;
    const Kind k = kKind[byte(c)];
    if (k == kSpace) {
      space_ = true;
      p = skip_spaces(p, end);
      continue;
    }
    if (open_pending_) {
      open_pending_ = false;
      if (k == kClose) {  // empty: `[]` on its line
        *o++ = c;
        depth_ = 1;
        word_last_ = space_ = false;
        continue;
      }
      *o++ = '\n';
    }
    switch (k) {
      case kWord:
        p = copy_word(c, p, end, o, word_last_, space_);
        continue;
      case kQuote:
        in_string_ = true;
        break;
      case kOpen:
        if (++depth_ == 2) open_pending_ = lines_ = c == '[';
        break;
      case kClose:
        if (depth_ == 2 && lines_) *o++ = '\n';
        if (depth_ > 0) --depth_;
        break;
      case kComma:
        if (depth_ == 2 && lines_) {
          *o++ = c;
          *o++ = '\n';
          word_last_ = space_ = false;
          continue;
        }
        break;
      default:
        break;
    }
    *o++ = c;
    word_last_ = space_ = false;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

void JsonIndenter::feed(std::string_view piece, std::string& out) {
  const std::size_t start = out.size();
  // Besides line breaks, at most two bytes out for each byte in (`: `, a kept
  // space before a word); each line break makes room for itself and for that.
  out.resize(start + 2 * piece.size() + 2);
  char* o = out.data() + start;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  auto line = [&] {
    const std::size_t indent = 2 * open_.size();
    const std::size_t at = static_cast<std::size_t>(o - out.data());
    const std::size_t need = at + 1 + std::max(indent, kSpaces.size()) + 2 * static_cast<std::size_t>(end - p) + 2;
    if (need > out.size()) {
      out.resize(std::max(need, out.size() + out.size() / 2));
      o = out.data() + at;
    }
    *o++ = '\n';
    // A copy of fixed length is a few stores; only a deep text pays for more.
    if (indent <= kSpaces.size()) {
      std::memcpy(o, kSpaces.data(), kSpaces.size());
    } else {
      std::memset(o, ' ', indent);
    }
    o += indent;
  };
  while (p < end) {
    if (in_string_) {
      p = copy_string(p, end, o, in_string_, escaped_);
      continue;
    }
    const char c = *p++;
    const Kind k = kKind[byte(c)];
    if (k == kSpace) {
      space_ = true;
      p = skip_spaces(p, end);
      continue;
    }
    seen_ = true;
    bool empty = false;
    if (open_pending_) {
      open_pending_ = false;
      empty = k == kClose;
      if (!empty) line();
    }
    switch (k) {
      case kWord:
        p = copy_word(c, p, end, o, word_last_, space_);
        continue;
      case kQuote:
        in_string_ = true;
        *o++ = c;
        break;
      case kOpen:
        open_.push_back(c);
        open_pending_ = true;
        *o++ = c;
        break;
      case kClose:
        if (open_.empty()) {
          unmatched_ = true;
        } else {
          if (open_.back() != (c == '}' ? '{' : '[')) unmatched_ = true;
          open_.pop_back();
        }
        if (!empty) line();
        *o++ = c;
        break;
      case kComma:
        *o++ = c;
        line();
        break;
      case kColon:
        *o++ = c;
        *o++ = ' ';
        break;
      default:
        break;
    }
    word_last_ = space_ = false;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace ormex::platform
