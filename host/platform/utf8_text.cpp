#include "utf8_text.h"

#include <glib.h>

namespace ormex::platform {

std::string valid_utf8(std::string_view s) {
  // Most text is valid already: GLib checks it at many bytes a step, and it
  // is copied whole.
  if (g_utf8_validate_len(s.data(), s.size(), nullptr)) return std::string(s);
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // The longest valid prefix of a sequence counts as one bad sequence (the
    // "maximal subpart" rule, as decoders in browsers and Rust apply it).
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) { len = 3; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) len = 3;
    else if (c == 0xED) { len = 3; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) len = 3;
    else if (c == 0xF0) { len = 4; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) { len = 4; hi = 0x8F; }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = 1;
    while (j < len && i + j < n) {
      unsigned char d = p[i + j];
      unsigned char min = j == 1 ? lo : 0x80, max = j == 1 ? hi : 0xBF;
      if (d < min || d > max) break;
      ++j;
    }
    if (j == len) out.append(s.substr(i, len));
    else out += kReplacement;
    i += j;
  }
  return out;
}

}  // namespace ormex::platform
