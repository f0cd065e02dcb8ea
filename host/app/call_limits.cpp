#include "call_limits.h"

namespace ormex {
namespace {

// The deepest nesting of arrays and objects in JSON text (brackets inside
// strings do not count), stopping as soon as it passes `limit`.
int nesting_of(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::string refuse_call_text(std::string_view text, std::size_t taken_out) {
  if (text.size() + taken_out > kMaxCallBytes) return "The call's arguments are larger than 64 MiB; it was refused.";
  // The arguments sit one level below the message object itself.
  if (nesting_of(text, kMaxArgsDepth + 1) > kMaxArgsDepth + 1) {
    return "The call's arguments are nested deeper than 256 levels; it was refused.";
  }
  return {};
}

}  // namespace ormex
