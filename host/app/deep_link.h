#pragma once
// Deep links handed over by a second launch.
#include <optional>
#include <string>
#include <vector>

namespace ormex {

// The one deep link of a second launch's argument list: exactly the program
// path and one argument that parses as an absolute URL of a configured scheme
// (compared without regard to case). Any other list gives nothing.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes);

// The payload of the deep-link event ("deep-link"): a list of URL texts.
inline constexpr const char* kDeepLinkEvent = "deep-link";

}  // namespace ormex
