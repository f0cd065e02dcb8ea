#pragma once
// Compact JSON text of a value, byte for byte as nlohmann's dump writes it
// (no ASCII escaping of other characters; bytes that are not UTF-8 replaced
// by U+FFFD), but a long string is copied in runs instead of decoded
// character by character: the answers the bridge carries hold bodies and
// files of megabytes.
#include <string>

#include <nlohmann/json.hpp>

namespace ormex {

std::string json_text(const nlohmann::json& value);

}  // namespace ormex
