#pragma once
// Text for the bridge must be valid UTF-8: file contents and names that are
// not get every invalid sequence replaced by U+FFFD.
#include <string>
#include <string_view>

namespace ormex::platform {

std::string valid_utf8(std::string_view bytes);

}  // namespace ormex::platform
