#pragma once
#include <string>

namespace ormex {

// COMPUTERNAME when set (an empty value included), else HOSTNAME likewise,
// else "unknown-host". A value that is not valid UTF-8 counts as unset.
std::string machine_id();

}  // namespace ormex
