#pragma once
// Reading a service call's JSON arguments, before any work is done.
#include <optional>
#include <string>
#include <vector>

#include "command_registry.h"
#include "result.h"

namespace ormex::platform {

Result<std::string> text_arg(const Json& args, const char* key);
// Absent or null gives nullopt; any other non-text fails.
Result<std::optional<std::string>> optional_text_arg(const Json& args, const char* key);
// Absent or null gives `fallback`.
Result<bool> bool_arg(const Json& args, const char* key, bool fallback);
// An array of [name, value] text pairs; absent or null gives none.
Result<std::vector<std::pair<std::string, std::string>>> pairs_arg(const Json& args, const char* key);

}  // namespace ormex::platform
