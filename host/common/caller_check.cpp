/*
 * Decides from a page's origin flag and its window's label whether a call may go on, answering
 * with a refusal text or an empty string.
 */
#include "caller_check.h"

namespace ormex {

bool is_platform_service(const std::string& name) { return name.find('.') != std::string::npos; }

bool window_may_use_platform_services(const std::string& label) {
  // Searching backwards from position 0 matches only a prefix: "company-7" passes, "my-company-7"
  // does not.
  return label == "main" || label.rfind("company-", 0) == 0;
}

std::string refuse_foreign_page(const std::string& name, const CallContext& ctx) {
  if (ctx.trusted_origin) return {};
  return "\"" + name + "\" was refused: only the application's own pages may call the host (this page is " +
         (ctx.origin.empty() ? std::string("of no origin") : "from " + ctx.origin) + ")";
}

std::string refuse_window(const std::string& name, const CallContext& ctx) {
  if (window_may_use_platform_services(ctx.window_label)) return {};
  return "\"" + name + "\" is not allowed in the window \"" + ctx.window_label +
         "\": platform services are open only to the window \"main\" and company windows";
}

std::string refuse_service_caller(const std::string& name, const CallContext& ctx) {
  // A foreign page is refused for its origin even in the window "main", before its label counts.
  if (std::string refusal = refuse_foreign_page(name, ctx); !refusal.empty()) return refusal;
  return refuse_window(name, ctx);
}

}  // namespace ormex
