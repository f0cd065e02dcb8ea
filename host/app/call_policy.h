#pragma once
// Routing a call from a page: the caller check (caller_check.h) around the
// registry's lookup, so that an unknown name is told apart from a refused one.
#include <string>

#include "caller_check.h"
#include "command_registry.h"
#include "result.h"

namespace ormex {

// The handler for `name`, or the failure text the page's promise rejects with.
Result<const Handler*> route_call(const CommandRegistry& registry, const std::string& name, const CallContext& ctx);

}  // namespace ormex
