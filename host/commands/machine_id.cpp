/*
 * Picks a host name from the environment, taking the first variable that holds valid UTF-8.
 */
#include "machine_id.h"

#include <cstdlib>

#include "utf8.h"

namespace ormex {

std::string machine_id() {
  for (const char* name : {"COMPUTERNAME", "HOSTNAME"}) {
    const char* value = std::getenv(name);
    if (value && utf8::is_valid(value)) return value;
  }
  return "unknown-host";
}

}  // namespace ormex
