#include "call_policy.h"

namespace ormex {

bool is_platform_service(const std::string& name) { return name.find('.') != std::string::npos; }

bool window_may_use_platform_services(const std::string& label) {
  return label == "main" || label.rfind("company-", 0) == 0;
}

Result<const Handler*> route_call(const CommandRegistry& registry, const std::string& name, const CallContext& ctx) {
  if (!ctx.trusted_origin) {
    return fail("\"" + name + "\" was refused: only the application's own pages may call the host (this page is " +
                (ctx.origin.empty() ? std::string("of no origin") : "from " + ctx.origin) + ")");
  }
  const Handler* handler = registry.find(name);
  if (!handler) return fail("unknown command \"" + name + "\"");
  if (is_platform_service(name) && !window_may_use_platform_services(ctx.window_label)) {
    return fail("\"" + name + "\" is not allowed in the window \"" + ctx.window_label +
                "\": platform services are open only to the window \"main\" and company windows");
  }
  return handler;
}

}  // namespace ormex
