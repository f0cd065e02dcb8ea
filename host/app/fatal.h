#pragma once
#include <string>

namespace ormex {

// "error while building Ormex: <detail>", on standard error and, when a
// display is available and `show_box` is set, in a message box.
void report_fatal(const std::string& detail, bool show_box);

}  // namespace ormex
