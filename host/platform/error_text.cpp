/*
 * Formats an errno value as text: 2 gives "No such file or directory (os error 2)".
 */
#include "error_text.h"

#include <string.h>

namespace ormex::platform {

std::string errno_text(int code) {
  char buffer[256];
  // The returned pointer is used because it need not point into buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  std::string text(message ? message : "Unknown error");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace ormex::platform
