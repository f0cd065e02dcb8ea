#include "errno_text.h"

#include <string.h>

namespace ormex {

std::string errno_text(int code) {
  char buffer[256];
  // GNU strerror_r: returns the message, which may or may not live in buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  std::string text(message ? message : "Unknown error");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  text.append(" (os error ").append(std::to_string(code)).append(")");
  return text;
}

}  // namespace ormex
