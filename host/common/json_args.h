#pragma once
// Reading a call's JSON arguments before any work is done: each read gives the
// value or the text the call fails with. The platform services and the
// bridge's own calls say `missing argument "key"` and `invalid argument "key":
// expected ...`. A host command passes its name as `command` and fails with the command
// channel's argument error instead, "invalid args `key` for command `name`:
// expected ...", the text the front end's other platforms give too.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_registry.h"
#include "result.h"

namespace ormex {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

Result<std::string> text_arg(const Json& args, const char* key, const char* command = nullptr);
// Absent or null gives none.
Result<std::optional<std::string>> optional_text_arg(const Json& args, const char* key, const char* command = nullptr);
Result<bool> bool_arg(const Json& args, const char* key, const char* command = nullptr);
// Absent or null gives `fallback`.
Result<bool> bool_arg_or(const Json& args, const char* key, bool fallback);
// A whole number in [min, max]; a JSON float counts only when it is whole.
Result<int> int_arg(const Json& args, const char* key, int min, int max);
Result<std::optional<int>> optional_int_arg(const Json& args, const char* key, int min, int max);
Result<std::uint64_t> u64_arg(const Json& args, const char* key, const char* command = nullptr);
Result<std::uint16_t> port_arg(const Json& args, const char* key, const char* command = nullptr);
Result<std::vector<std::string>> texts_arg(const Json& args, const char* key, const char* command = nullptr);
// An array of [name, value] text pairs.
Result<TextPairs> pairs_arg(const Json& args, const char* key, const char* command = nullptr);
// Absent or null gives none.
Result<TextPairs> optional_pairs_arg(const Json& args, const char* key);
// An object whose values are all texts.
Result<std::map<std::string, std::string>> text_map_arg(const Json& args, const char* key,
                                                        const char* command = nullptr);
// Any value; absent or null gives none.
std::optional<Json> optional_value_arg(const Json& args, const char* key);

// The first failure among reads, in the order given: a call reports the first
// argument that is wrong, as it was read.
template <class... Reads>
std::optional<Failure> first_failure(const Reads&... reads) {
  std::optional<Failure> first;
  ((first || reads.ok() || (first = fail(reads.error()), true)), ...);
  return first;
}

}  // namespace ormex
