#include "json_layout.h"

#include <algorithm>
#include <array>
#include <bit>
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

// A block of sixty-four bytes, a bit for each byte in each mask. Most of a
// company file is strings and indentation between a few bytes that matter;
// from the masks the scanners go from one such byte to the next, and copy
// what lies between as it is.
constexpr int kBlock = 64;

struct Block {
  std::uint64_t quote = 0, backslash = 0, space = 0, open = 0, close = 0, comma = 0, colon = 0;
};

inline Block classify(const char* p) {
  Block b;
#ifdef __SSE2__
  auto mask = [](__m128i eq) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq))); };
  for (int i = 0; i < kBlock; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    // `[` and `{`, `]` and `}` differ only in the bit 0x20.
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    b.quote |= mask(is('"')) << i;
    b.backslash |= mask(is('\\')) << i;
    b.space |= mask(_mm_or_si128(_mm_or_si128(is(' '), is('\n')), _mm_or_si128(is('\t'), is('\r')))) << i;
    b.open |= mask(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{'))) << i;
    b.close |= mask(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))) << i;
    b.comma |= mask(is(',')) << i;
    b.colon |= mask(is(':')) << i;
  }
#else
  for (int i = 0; i < kBlock; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (p[i] == '"') b.quote |= bit;
    if (p[i] == '\\') b.backslash |= bit;
    switch (kKind[byte(p[i])]) {
      case kSpace: b.space |= bit; break;
      case kOpen: b.open |= bit; break;
      case kClose: b.close |= bit; break;
      case kComma: b.comma |= bit; break;
      case kColon: b.colon |= bit; break;
      default: break;
    }
  }
#endif
  return b;
}

// Bit i set where an odd number of bits up to and with i are set.
inline std::uint64_t prefix_xor(std::uint64_t x) {
  for (int shift = 1; shift < kBlock; shift *= 2) x ^= x << shift;
  return x;
}

// The bytes of a block a backslash escapes, were every backslash in a
// string: the byte after each run of backslashes of odd length (the bytes
// inside a run matter to nothing). Adding its first bit to a run carries
// to the byte after it; the run is of odd length when that byte's bit and
// its first are one even and one odd. `escaped` goes from whether the first
// byte is escaped to whether the byte after the block is.
inline std::uint64_t escaped_bytes(std::uint64_t backslash, bool& escaped) {
  constexpr std::uint64_t kOdd = 0xAAAAAAAAAAAAAAAA;
  const std::uint64_t first = escaped ? 1 : 0;
  backslash &= ~first;
  const std::uint64_t starts = backslash & ~(backslash << 1);
  const std::uint64_t even_ends = (backslash + (starts & ~kOdd)) & ~backslash;
  const std::uint64_t odd_sum = backslash + (starts & kOdd);
  escaped = odd_sum < backslash;  // an odd run up to the last byte, carried out
  return first | (even_ends & kOdd) | (odd_sum & ~backslash & ~kOdd);
}

// The bytes of a block inside strings: each opening quote and what follows
// it, up to (not with) the quote that closes it. `in_string` and `escaped`
// go from the state before the block to the state after it.
inline std::uint64_t string_bytes(const Block& b, bool& in_string, bool& escaped) {
  const bool string_before = in_string;
  const std::uint64_t carry = in_string ? ~std::uint64_t{0} : 0;
  if (b.backslash == 0 && !escaped) {
    const std::uint64_t inside = prefix_xor(b.quote) ^ carry;
    in_string = inside >> 63;
    return inside;
  }
  bool escaped_after = escaped;
  std::uint64_t inside = prefix_xor(b.quote & ~escaped_bytes(b.backslash, escaped_after)) ^ carry;
  if ((b.backslash & ~inside) != 0) {
    // A backslash outside strings is a word byte and escapes nothing: the
    // quotes and backslashes are taken in turn.
    std::uint64_t quotes = 0;  // those that open or close a string
    bool in = string_before;
    int taken = escaped ? 0 : -1;  // the byte the last backslash escapes
    for (std::uint64_t m = b.quote | b.backslash; m != 0; m &= m - 1) {
      const int i = std::countr_zero(m);
      if (i == taken) continue;
      if (!in) {
        if (b.quote >> i & 1) {
          quotes |= std::uint64_t{1} << i;
          in = true;
        }
      } else if (b.backslash >> i & 1) {
        taken = i + 1;
      } else {
        quotes |= std::uint64_t{1} << i;
        in = false;
      }
    }
    escaped_after = taken == kBlock;
    inside = prefix_xor(quotes) ^ carry;
  }
  escaped = escaped_after;
  in_string = inside >> 63;
  return inside;
}

// The number of bits set, without the library call std::popcount makes
// where counting them is not an instruction of the baseline processor.
inline unsigned bit_count(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555;
  x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0f;
  return static_cast<unsigned>((x * 0x0101010101010101) >> 56);
}

// Where the first bit of `bits` at `at` or after is, or kBlock.
inline int next(std::uint64_t bits, int at) {
  const std::uint64_t rest = bits >> at;
  return rest == 0 ? kBlock : at + std::countr_zero(rest);
}

// Copies `n` bytes of a block from `from`, 32 at a time: a copy reads up to
// 64 bytes past its start and writes up to 31 past its end.
constexpr std::size_t kRunSlack = 32;
inline void copy_run(const char* from, int n, char*& o) {
  std::memcpy(o, from, 32);
  if (n > 32) std::memcpy(o + 32, from + 32, 32);
  o += n;
}

// The block at `p`, where copy_run may read 64 bytes on from any of its
// bytes: in the piece itself, or for the last block of a piece in `copy`.
inline const char* readable(const char* p, const char* end, std::array<char, 2 * kBlock>& copy) {
  if (end - p >= 2 * kBlock) return p;
  copy.fill(0);
  std::memcpy(copy.data(), p, kBlock);
  return copy.data();
}

// The state after a block as the byte at a time loop leaves it: white space
// since the last byte written outside strings, and whether that byte was a
// word byte.
inline void end_of_block(const char* block, std::uint64_t space, std::uint64_t inside, bool& word_last,
                         bool& spaced) {
  if (space >> 63) {
    spaced = true;
    if (~space != 0) word_last = kKind[byte(block[63 - std::countl_zero(~space)])] == kWord;
  } else if (inside >> 63) {
    word_last = spaced = false;
  } else {
    word_last = kKind[byte(block[63])] == kWord;
    spaced = false;
  }
}

// Where the white space at `e` of a block ends, with the one space kept
// where dropping it would join two word bytes.
inline int past_space(const char* block, std::uint64_t space, int e, bool word_last, char*& o) {
  const int at = next(~space, e);
  if (at == kBlock) return at;
  const bool word_before = e > 0 ? kKind[byte(block[e - 1])] == kWord : word_last;
  if (word_before && kKind[byte(block[at])] == kWord) *o++ = ' ';
  return at;
}

// A piece is laid out a step at a time: the room made for a step (which
// resize fills with zeros first) is still in the cache when the step
// writes over it, and of the room a whole piece may take at most only what
// its layout takes is ever written.
constexpr std::size_t kStep = 64 * 1024;

}  // namespace

void JsonLinesCompactor::feed(std::string_view piece, std::string& out) {
  // The layout drops white space and adds a line break per element, so it is
  // rarely longer than the piece: room for the piece and a step more keeps a
  // megabyte's piece in the allocator's heap, where its pages are used again
  // by the next piece, rather than in a mapping of its own given back and
  // faulted in afresh each time. A longer layout grows the string as any
  // string grows.
  out.reserve(out.size() + piece.size() + 2 * kStep + 2 + kRunSlack);
  for (std::size_t at = 0; at < piece.size(); at += kStep) feed_step(piece.substr(at, kStep), out);
}

char* JsonLinesCompactor::feed_block(const char* p, const char* end, char* o) {
  std::array<char, 2 * kBlock> copy;
  const char* const block = readable(p, end, copy);
  const Block b = classify(p);
  const std::uint64_t inside = string_bytes(b, in_string_, escaped_);
  const std::uint64_t space = b.space & ~inside;
  const std::uint64_t brackets = (b.open | b.close) & ~inside;
  const std::uint64_t commas = b.comma & ~inside;
  const std::uint64_t opens = b.open & ~inside, closes = b.close & ~inside;
  // Three brackets deep or more all through the block (deeper than any line
  // break goes) and with no white space between two words, the block is its
  // bytes without the white space outside strings: a few runs to copy, and
  // no byte on the way that matters one at a time.
  if (depth_ >= 3 + bit_count(closes)) {
    const std::uint64_t words = ~inside & ~(b.space | b.quote | b.open | b.close | b.comma | b.colon);
    const std::uint64_t after_word = ((words << 1) | word_last_) & space;
    // The byte after each run of white space that follows a word.
    const std::uint64_t after_run = ((space + after_word) & ~space) | (word_last_ && space_ ? ~space & 1 : 0);
    if ((after_run & words) == 0) {
      depth_ += bit_count(opens);
      depth_ -= bit_count(closes);
      for (std::uint64_t keep = ~space; keep != 0; keep &= keep + (keep & -keep)) {
        const int from = std::countr_zero(keep);
        copy_run(block + from, std::countr_one(keep >> from), o);
      }
      end_of_block(block, space, inside, word_last_, space_);
      return o;
    }
  }
  // In locals: a byte written through `o` could be any of them to the compiler.
  std::uint64_t depth = depth_;
  bool lines = lines_;
  bool open_pending = open_pending_;
  if (space_ && word_last_ && kKind[byte(block[0])] == kWord) *o++ = ' ';  // white space that ended the block before
  int at = 0;
  while (at < kBlock) {
    if (open_pending) {
      const int r = next(~space, at);
      if (r == kBlock) break;
      open_pending = false;
      if (kKind[byte(block[r])] == kClose) {  // empty: `[]` on its line
        *o++ = block[r];
        depth = 1;
        at = r + 1;
        continue;
      }
      *o++ = '\n';
      at = r;
    }
    const int e = next(space | brackets | (depth == 2 && lines ? commas : 0), at);
    copy_run(block + at, e - at, o);
    if (e == kBlock) break;
    const char c = block[e];
    at = e + 1;
    switch (kKind[byte(c)]) {
      case kSpace:
        at = past_space(block, space, e, word_last_, o);
        break;
      case kOpen:
        *o++ = c;
        if (++depth == 2) open_pending = lines = c == '[';
        break;
      case kClose:
        if (depth == 2 && lines) *o++ = '\n';
        if (depth > 0) --depth;
        *o++ = c;
        break;
      default:  // a comma between the elements of an array laid out in lines
        *o++ = c;
        *o++ = '\n';
        break;
    }
  }
  depth_ = depth;
  lines_ = lines;
  open_pending_ = open_pending;
  end_of_block(block, space, inside, word_last_, space_);
  return o;
}

void JsonLinesCompactor::feed_step(std::string_view piece, std::string& out) {
  const std::size_t start = out.size();
  // At most two bytes out for each byte in (a kept space before a word, a
  // comma and its line break), and one more for the first, which may also
  // write the line break its array's `[` left pending in the piece before.
  out.resize(start + 2 * piece.size() + 2 + kRunSlack);
  char* o = out.data() + start;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  for (; end - p >= kBlock; p += kBlock) o = feed_block(p, end, o);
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

namespace {

// A line break and the indentation of `depth` open brackets, with room made
// for them and, after them, for the layout of `rest` more bytes in.
char* new_line(std::string& out, char* o, std::size_t depth, std::size_t rest) {
  const std::size_t indent = 2 * depth;
  const std::size_t at = static_cast<std::size_t>(o - out.data());
  const std::size_t need = at + 1 + std::max(indent, kSpaces.size()) + 2 * rest + 2 + kRunSlack;
  if (need > out.size()) {
    out.resize(need > out.capacity() ? std::max(need, out.size() + out.size() / 2) : need);
    o = out.data() + at;
  }
  *o++ = '\n';
  // A copy of fixed length is a few stores; only a deep text pays for more.
  if (indent <= kSpaces.size()) {
    std::memcpy(o, kSpaces.data(), kSpaces.size());
  } else {
    std::memset(o, ' ', indent);
  }
  return o + indent;
}

}  // namespace

void JsonIndenter::feed(std::string_view piece, std::string& out) {
  out.reserve(out.size() + 2 * piece.size() + 2 + kRunSlack);
  for (std::size_t at = 0; at < piece.size(); at += kStep) feed_step(piece.substr(at, kStep), out);
}

void JsonIndenter::close(char c) {
  if (open_.empty()) {
    unmatched_ = true;
    return;
  }
  if (open_.back() != (c == '}' ? '{' : '[')) unmatched_ = true;
  open_.pop_back();
}

char* JsonIndenter::feed_block(const char* p, const char* end, std::string& out, char* o) {
  std::array<char, 2 * kBlock> copy;
  const char* const block = readable(p, end, copy);
  const std::size_t rest = static_cast<std::size_t>(end - p);
  const Block b = classify(p);
  const std::uint64_t inside = string_bytes(b, in_string_, escaped_);
  const std::uint64_t space = b.space & ~inside;
  const std::uint64_t events = space | ((b.open | b.close | b.comma | b.colon) & ~inside);
  if (~space != 0) seen_ = true;
  bool open_pending = open_pending_;  // in a local: a byte written through `o` could be it to the compiler
  if (space_ && word_last_ && kKind[byte(block[0])] == kWord) *o++ = ' ';  // white space that ended the block before
  int at = 0;
  while (at < kBlock) {
    bool empty = false;
    if (open_pending) {
      const int r = next(~space, at);
      if (r == kBlock) break;
      open_pending = false;
      empty = kKind[byte(block[r])] == kClose;
      if (!empty) o = new_line(out, o, open_.size(), rest);
      at = r;
    }
    const int e = next(events, at);
    copy_run(block + at, e - at, o);
    if (e == kBlock) break;
    const char c = block[e];
    at = e + 1;
    switch (kKind[byte(c)]) {
      case kSpace:
        at = past_space(block, space, e, word_last_, o);
        break;
      case kOpen:
        open_.push_back(c);
        open_pending = true;
        *o++ = c;
        break;
      case kClose:
        close(c);
        if (!empty) o = new_line(out, o, open_.size(), rest);
        *o++ = c;
        break;
      case kComma:
        *o++ = c;
        o = new_line(out, o, open_.size(), rest);
        break;
      default:  // a colon
        *o++ = c;
        *o++ = ' ';
        break;
    }
  }
  open_pending_ = open_pending;
  end_of_block(block, space, inside, word_last_, space_);
  return o;
}

void JsonIndenter::feed_step(std::string_view piece, std::string& out) {
  const std::size_t start = out.size();
  // Besides line breaks, at most two bytes out for each byte in (`: `, a kept
  // space before a word); each line break makes room for itself and for that.
  out.resize(start + 2 * piece.size() + 2 + kRunSlack);
  char* o = out.data() + start;
  const char* p = piece.data();
  const char* const end = p + piece.size();
  for (; end - p >= kBlock; p += kBlock) o = feed_block(p, end, out, o);
  auto line = [&] { o = new_line(out, o, open_.size(), static_cast<std::size_t>(end - p)); };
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
        close(c);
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
