#pragma once
// Failure texts for system errors: the system's message for the code, without
// its trailing line break, followed by " (os error <code>)".
#include <string>

namespace ormex {

std::string errno_text(int code);

}  // namespace ormex
