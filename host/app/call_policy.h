#pragma once
// Who may call what. Only the application's own pages may call anything. The
// host commands (snake_case names without a dot) are open to every such window;
// platform services (namespaced names, "fs.write_text") only to the window
// "main" and the company windows "company-*".
#include <string>

#include "command_registry.h"
#include "result.h"

namespace ormex {

bool is_platform_service(const std::string& name);
bool window_may_use_platform_services(const std::string& label);

// The handler for `name`, or the failure text the page's promise rejects with.
Result<const Handler*> route_call(const CommandRegistry& registry, const std::string& name, const CallContext& ctx);

}  // namespace ormex
