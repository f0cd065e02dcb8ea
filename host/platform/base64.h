#pragma once
// Standard base64 (RFC 4648, with padding): bytes cross the bridge as text.
#include <optional>
#include <string>
#include <string_view>

namespace ormex::platform {

std::string base64_encode(std::string_view bytes);
// nullopt for text that is not base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace ormex::platform
