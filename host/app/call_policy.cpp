/*
 * Decides whether a page's call gets a handler, in the order page check, lookup, window check,
 * with the first failure ending it.
 */
#include "call_policy.h"

namespace ormex {

Result<const Handler*> route_call(const CommandRegistry& registry, const std::string& name, const CallContext& ctx) {
  if (std::string refusal = refuse_foreign_page(name, ctx); !refusal.empty()) return fail(refusal);
  const Handler* handler = registry.find(name);
  if (!handler) return fail("unknown command \"" + name + "\"");
  // Names outside the platform services skip the window check.
  if (is_platform_service(name)) {
    if (std::string refusal = refuse_window(name, ctx); !refusal.empty()) return fail(refusal);
  }
  return handler;
}

}  // namespace ormex
