#include "shell_service.h"

namespace ormex::platform {

void register_shell_service(CommandRegistry& registry, const StatePtr&) {
  for (const char* name : {"shell.execute", "shell.kill"}) {
    std::string service = name;
    registry.add(service, guarded(service, [service](const CallContext&, const Json&, Reply reply) {
      reply(fail("Not allowed: no program is in the scope of " + service + "."));
    }));
  }
}

}  // namespace ormex::platform
