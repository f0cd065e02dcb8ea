#include "host_commands.h"

namespace ormex {

void register_host_commands(CommandRegistry&) {}

void stop_all_servers() {}

}  // namespace ormex
