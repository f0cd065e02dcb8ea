#pragma once
// os.info → {type, platform, family, arch, version, locale, exeExtension, eol}:
// facts about the operating system, read once.
#include "command_registry.h"
#include "platform_state.h"

namespace ormex::platform {

Json os_facts();
void register_os_service(CommandRegistry& registry, const StatePtr& state);

}  // namespace ormex::platform
