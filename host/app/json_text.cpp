/*
 * Writes a JSON value as compact text by walking it recursively and appending to one string.
 * Objects, arrays and strings are written here; the other kinds, and strings that fail the UTF-8
 * check, go through nlohmann's dump.
 */
#include "json_text.h"

#include "utf8.h"

namespace ormex {
namespace {

void write_string(const std::string& s, std::string& out) {
  if (!utf8::is_valid_without_nul(s)) {
    // The rare text that is not UTF-8: nlohmann's own replacement rules.
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  static const char kHex[] = "0123456789abcdef";
  if (s.size() > 4096) out.reserve(out.size() + s.size() + 16);
  out += '"';
  // Start of the bytes not yet copied. For a"b the quote at index 1 copies the a, sets `run` to 2
  // and adds the escape; the copy after the loop adds the b.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s, run, s.size() - run);
  out += '"';
}

void write(const nlohmann::json& value, std::string& out) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        write_string(key, out);
        out += ':';
        write(member, out);
      }
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        write(element, out);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::string:
      write_string(value.get_ref<const std::string&>(), out);
      return;
    default:
      out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
}

}  // namespace

std::string json_text(const nlohmann::json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace ormex
