#pragma once
// opener.open_url {url} → null once the desktop's default handler (the
// browser, the mail program) was started; only "mailto:", "tel:", "http:"
// and "https:" addresses.
#include "command_registry.h"
#include "platform_state.h"

namespace ormex::platform {

void register_opener_service(CommandRegistry& registry, const StatePtr& state);

}  // namespace ormex::platform
