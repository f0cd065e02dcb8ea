/*
 * Checks and converts the named arguments of one command call. The mandatory readers go through
 * required, which finds the key, and then test the type themselves; the optional ones look the key
 * up directly and treat absence as a normal result. Every mismatch ends in reject, which throws.
 * The arguments are held by reference, so the Json must outlive the CommandArgs.
 */
#include "command_args.h"

#include <cmath>
#include <limits>

namespace ormex {
namespace {

// Integers may arrive as JSON floats when a bridge carries numbers as doubles;
// a float counts only when it is a whole number.
std::optional<std::uint64_t> as_u64(const Json& v) {
  // Unsigned is tested first because is_number_integer is true for it too, and a value above the
  // int64 range would turn negative in the branch below.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < 0) return std::nullopt;
    return static_cast<std::uint64_t>(i);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The limit is 2^64, the first double too large for the cast. 3.0 gives 3, while 3.5, -1.0 and
    // 18446744073709551616.0 give nothing.
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= 18446744073709551616.0) return std::nullopt;
    return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

void CommandArgs::reject(const char* key, const char* expected) const {
  throw ArgumentError{"invalid args `" + std::string(key) + "` for command `" + command_ + "`: expected " + expected};
}

// Returns a reference into args_, not a copy. A key that holds null is found here and fails later
// at the caller's type test.
const Json& CommandArgs::required(const char* key, const char* expected) const {
  if (!args_.is_object()) reject(key, expected);
  auto it = args_.find(key);
  if (it == args_.end()) reject(key, expected);
  return *it;
}

std::string CommandArgs::string(const char* key) const {
  const char* expected = "a string";
  const Json& v = required(key, expected);
  if (!v.is_string()) reject(key, expected);
  return v.get<std::string>();
}

bool CommandArgs::boolean(const char* key) const {
  const char* expected = "a boolean";
  const Json& v = required(key, expected);
  if (!v.is_boolean()) reject(key, expected);
  return v.get<bool>();
}

std::uint64_t CommandArgs::u64(const char* key) const {
  const char* expected = "an integer from 0 to 18446744073709551615";
  auto n = as_u64(required(key, expected));
  if (!n) reject(key, expected);
  return *n;
}

std::uint16_t CommandArgs::port(const char* key) const {
  const char* expected = "an integer from 0 to 65535";
  auto n = as_u64(required(key, expected));
  // The range is checked before the narrowing cast, which would otherwise turn 65536 into 0.
  if (!n || *n > 65535) reject(key, expected);
  return static_cast<std::uint16_t>(*n);
}

std::vector<std::string> CommandArgs::strings(const char* key) const {
  const char* expected = "an array of strings";
  const Json& v = required(key, expected);
  if (!v.is_array()) reject(key, expected);
  std::vector<std::string> out;
  // One wrong item rejects the whole array; an empty array gives an empty vector.
  for (const auto& item : v) {
    if (!item.is_string()) reject(key, expected);
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> CommandArgs::string_pairs(const char* key) const {
  const char* expected = "an array of [name, value] string pairs";
  const Json& v = required(key, expected);
  if (!v.is_array()) reject(key, expected);
  // A vector of pairs keeps the order and any repeated names, which a map would lose.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& item : v) {
    if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string()) reject(key, expected);
    out.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
  }
  return out;
}

std::map<std::string, std::string> CommandArgs::string_map(const char* key) const {
  const char* expected = "an object of string values";
  const Json& v = required(key, expected);
  if (!v.is_object()) reject(key, expected);
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : v.items()) {
    if (!value.is_string()) reject(key, expected);
    out[name] = value.get<std::string>();
  }
  return out;
}

std::optional<std::string> CommandArgs::optional_string(const char* key) const {
  const char* expected = "a string or null";
  if (!args_.is_object()) return std::nullopt;
  auto it = args_.find(key);
  // Null counts as absent, but a value of another type, such as 5, is still rejected.
  if (it == args_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) reject(key, expected);
  return it->get<std::string>();
}

std::optional<Json> CommandArgs::optional_value(const char* key) const {
  if (!args_.is_object()) return std::nullopt;
  auto it = args_.find(key);
  // Only null is filtered out: false, 0 and an empty object come back as values, with no type
  // check.
  if (it == args_.end() || it->is_null()) return std::nullopt;
  return *it;
}

}  // namespace ormex
