#pragma once
// Reading a call's JSON arguments with failure texts a person can act on.
// Every handler checks its arguments before it does any work.
#include <optional>
#include <string>

#include "command_registry.h"
#include "result.h"

namespace ormex {

Result<std::string> text_arg(const Json& args, const char* key);
Result<std::optional<std::string>> optional_text_arg(const Json& args, const char* key);
// A whole number in [min, max]; fractional or out-of-range values fail.
Result<int> int_arg(const Json& args, const char* key, int min, int max);
Result<std::optional<int>> optional_int_arg(const Json& args, const char* key, int min, int max);

}  // namespace ormex
