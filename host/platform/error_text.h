#pragma once
// Failure texts for system errors: the system's message for the code followed
// by " (os error <code>)".
#include <string>

namespace ormex::platform {

std::string errno_text(int code);

}  // namespace ormex::platform
