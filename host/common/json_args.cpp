/*
 * Reads single arguments out of a call's JSON object, giving either the typed value or the text
 * the call fails with. Each reader looks its key up through `member`, so an absent key, a null and
 * arguments that are no object at all are one case, which then ends in a failure, a fallback or an
 * empty result. A value that is there has its type and range checked before it is copied out. The
 * `command` pointer is passed down only to choose between the two wordings. Nothing is kept
 * between calls.
 */
#include "json_args.h"

#include <cmath>
#include <limits>

namespace ormex {
namespace {

// What a value must be, as a service says it and as a host command does.
struct Expected {
  const char* service;
  const char* command;
};

constexpr Expected kText{"a text", "a string"};
constexpr Expected kOptionalText{"a text", "a string or null"};
constexpr Expected kBool{"true or false", "a boolean"};
constexpr Expected kU64{"a whole number from 0 to 18446744073709551615", "an integer from 0 to 18446744073709551615"};
constexpr Expected kPort{"a whole number from 0 to 65535", "an integer from 0 to 65535"};
constexpr Expected kTexts{"an array of texts", "an array of strings"};
constexpr Expected kPairs{"an array of [name, value] pairs", "an array of [name, value] string pairs"};
constexpr Expected kTextMap{"an object of texts", "an object of string values"};

// A null `command` selects the service wording. With key "port" and `kPort` a service says:
// invalid argument "port": expected a whole number from 0 to 65535.
Failure wrong(const char* key, const char* command, const Expected& expected) {
  if (command) {
    return fail(std::string("invalid args `") + key + "` for command `" + command + "`: expected " + expected.command);
  }
  return fail(std::string("invalid argument \"") + key + "\": expected " + expected.service);
}

// Only the service wording tells an absent argument from one of the wrong type; a host command
// gives the same "invalid args" text for both.
Failure missing(const char* key, const char* command, const Expected& expected) {
  if (command) return wrong(key, command, expected);
  return fail(std::string("missing argument \"") + key + "\"");
}

// The value under `key`; absent and null alike give nullptr.
const Json* member(const Json& args, const char* key) {
  // An array, a text or a null in place of the arguments counts as an object without keys, so
  // required readers report the key as missing.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  // The pointer leads into `args`, so it must not outlive it; the readers copy the value before
  // they return.
  return &*it;
}

// Integers may arrive as JSON floats when a bridge carries numbers as doubles;
// a float counts only when it is a whole number.
std::optional<std::uint64_t> as_u64(const Json& v) {
  // Asked first because `is_number_integer` is true for unsigned values too, and one above the
  // signed 64-bit maximum would not survive the read below.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The limit is 2^64, which a double holds exactly, while the largest 64-bit integer would be
    // rounded. Casting a value outside the range is undefined, so the test comes before the cast:
    // 3.0 gives 3, while 3.5, -1.0 and 2^64 give nothing.
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= 18446744073709551616.0) return std::nullopt;
    return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

// All or nothing: one bad entry fails the whole list. Order and repeated names are kept, and an
// empty array gives an empty list.
Result<TextPairs> read_pairs(const Json& v, const char* key, const char* command) {
  if (!v.is_array()) return wrong(key, command, kPairs);
  TextPairs out;
  for (const Json& pair : v) {
    // The size test must stand before the indexing, since reading a missing element of a const
    // array is undefined.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return wrong(key, command, kPairs);
    }
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

}  // namespace

Result<std::string> text_arg(const Json& args, const char* key, const char* command) {
  const Json* v = member(args, key);
  if (!v) return missing(key, command, kText);
  if (!v->is_string()) return wrong(key, command, kText);
  return v->get<std::string>();
}

Result<std::optional<std::string>> optional_text_arg(const Json& args, const char* key, const char* command) {
  const Json* v = member(args, key);
  // This is a success that holds no text, so callers test the Result first and the optional inside
  // it second.
  if (!v) return std::optional<std::string>{};
  if (!v->is_string()) return wrong(key, command, kOptionalText);
  return std::optional<std::string>{v->get<std::string>()};
}

Result<bool> bool_arg(const Json& args, const char* key, const char* command) {
  const Json* v = member(args, key);
  if (!v) return missing(key, command, kBool);
  if (!v->is_boolean()) return wrong(key, command, kBool);
  return v->get<bool>();
}

Result<bool> bool_arg_or(const Json& args, const char* key, bool fallback) {
  // Only an absent or null value takes the fallback. A value of another type, such as the text
  // "true", goes on to `bool_arg` and fails there.
  if (!member(args, key)) return fallback;
  return bool_arg(args, key);
}

// Goes through a double, which holds every 32-bit int exactly, so integers and whole floats share
// one path. With a range of 1 to 10, 10.0 gives 10, while 2.5 and 11 fail.
Result<int> int_arg(const Json& args, const char* key, int min, int max) {
  const Json* v = member(args, key);
  if (!v) return fail(std::string("missing argument \"") + key + "\"");
  if (!v->is_number()) return fail(std::string("invalid argument \"") + key + "\": expected a number");
  const double d = v->get<double>();
  // The range is tested on the double, before the cast, so a huge number is refused instead of
  // overflowing the int.
  if (!std::isfinite(d) || std::floor(d) != d || d < min || d > max) {
    return fail(std::string("invalid argument \"") + key + "\": expected a whole number from " + std::to_string(min) +
                " to " + std::to_string(max));
  }
  return static_cast<int>(d);
}

Result<std::optional<int>> optional_int_arg(const Json& args, const char* key, int min, int max) {
  if (!member(args, key)) return std::optional<int>{};
  auto v = int_arg(args, key, min, max);
  if (!v) return fail(v.error());
  return std::optional<int>(v.value());
}

Result<std::uint64_t> u64_arg(const Json& args, const char* key, const char* command) {
  const Json* v = member(args, key);
  if (!v) return missing(key, command, kU64);
  auto n = as_u64(*v);
  if (!n) return wrong(key, command, kU64);
  return *n;
}

Result<std::uint16_t> port_arg(const Json& args, const char* key, const char* command) {
  const Json* v = member(args, key);
  if (!v) return missing(key, command, kPort);
  auto n = as_u64(*v);
  // Compared before narrowing: 65535 passes, while 65536 would otherwise wrap to port 0.
  if (!n || *n > std::numeric_limits<std::uint16_t>::max()) return wrong(key, command, kPort);
  return static_cast<std::uint16_t>(*n);
}

Result<std::vector<std::string>> texts_arg(const Json& args, const char* key, const char* command) {
  const Json* v = member(args, key);
  if (!v) return missing(key, command, kTexts);
  if (!v->is_array()) return wrong(key, command, kTexts);
  std::vector<std::string> out;
  for (const Json& item : *v) {
    if (!item.is_string()) return wrong(key, command, kTexts);
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<TextPairs> pairs_arg(const Json& args, const char* key, const char* command) {
  const Json* v = member(args, key);
  if (!v) return missing(key, command, kPairs);
  return read_pairs(*v, key, command);
}

Result<TextPairs> optional_pairs_arg(const Json& args, const char* key) {
  const Json* v = member(args, key);
  if (!v) return TextPairs{};
  return read_pairs(*v, key, nullptr);
}

Result<std::map<std::string, std::string>> text_map_arg(const Json& args, const char* key, const char* command) {
  const Json* v = member(args, key);
  if (!v) return missing(key, command, kTextMap);
  if (!v->is_object()) return wrong(key, command, kTextMap);
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : v->items()) {
    if (!value.is_string()) return wrong(key, command, kTextMap);
    out[name] = value.get<std::string>();
  }
  return out;
}

std::optional<Json> optional_value_arg(const Json& args, const char* key) {
  const Json* v = member(args, key);
  // Hands out a copy, so the value stays usable after `args` is gone.
  if (!v) return std::nullopt;
  return *v;
}

}  // namespace ormex
