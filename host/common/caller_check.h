#pragma once
// Who may call the host. Only the application's own pages may call anything.
// The host commands (snake_case names without a dot) are open to every such
// window; platform services (namespaced names, "fs.write_text") only to the
// window "main" and the company windows "company-*". The bridge and the
// services themselves both check, with these same rules and texts.
#include <string>

#include "command_registry.h"

namespace ormex {

bool is_platform_service(const std::string& name);
bool window_may_use_platform_services(const std::string& label);

// Each gives the text the call of `name` is refused with, or "" when it may go on.
std::string refuse_foreign_page(const std::string& name, const CallContext& ctx);
std::string refuse_window(const std::string& name, const CallContext& ctx);
// Both, the page first: what a platform service checks before any work.
std::string refuse_service_caller(const std::string& name, const CallContext& ctx);

}  // namespace ormex
