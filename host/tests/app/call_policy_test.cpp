/*
 * Runs the routing decision over a table of commands, window labels and page origins. Each row
 * builds a fresh registry and call context, asks for a route, and expects either the registered
 * handler or an error containing a given phrase. Together the rows fix the order of the checks as
 * well as their outcome, since some calls break more than one rule and the phrase tells which rule
 * answered.
 */
#include "call_policy.h"

#include <gtest/gtest.h>

namespace ormex {
namespace {

struct PolicyCase {
  const char* name;
  const char* command;
  const char* label;
  bool trusted;
  const char* error;  // nullptr: allowed
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class CallPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(CallPolicy, RoutesOrRefuses) {
  CommandRegistry registry;
  // The handlers stay empty because routing only looks them up and does not run them. One name has
  // a dot and one has none, which is what separates the window rules in the rows below.
  registry.add("run_shell", [](const CallContext&, const Json&, Reply) {});
  registry.add("fs.write_text", [](const CallContext&, const Json&, Reply) {});
  const auto& c = GetParam();
  CallContext ctx{c.label, c.trusted ? "ormex://localhost" : "https://evil.example", c.trusted};
  auto routed = route_call(registry, c.command, ctx);
  if (!c.error) {
    ASSERT_TRUE(routed.ok()) << routed.error();
    // The route is a pointer to the registry's own entry, so comparing addresses proves that the
    // right handler was picked.
    EXPECT_EQ(*routed, registry.find(c.command));
  } else {
    ASSERT_FALSE(routed.ok());
    EXPECT_NE(routed.error().find(c.error), std::string::npos) << routed.error();
  }
}

// "main2" and "companyx" show that a label is not matched by a bare prefix. The foreign page in
// "helper" gets the page error rather than the window error, and "fs.nope" from "helper" is
// unknown rather than not allowed, so the page and the command's existence are judged before the
// window.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallPolicy,
    ::testing::Values(
        PolicyCase{"service_from_main", "fs.write_text", "main", true, nullptr},
        PolicyCase{"service_from_company_window", "fs.write_text", "company-c1", true, nullptr},
        PolicyCase{"service_from_other_window", "fs.write_text", "helper", false, "only the application's own pages"},
        PolicyCase{"service_from_other_label", "fs.write_text", "automation-1", true,
                   "\"fs.write_text\" is not allowed in the window \"automation-1\""},
        PolicyCase{"service_from_lookalike_label", "fs.write_text", "companyx", true, "is not allowed in the window"},
        PolicyCase{"service_from_main_prefix", "fs.write_text", "main2", true, "is not allowed in the window"},
        PolicyCase{"command_from_any_window", "run_shell", "automation-1", true, nullptr},
        PolicyCase{"command_from_foreign_page", "run_shell", "main", false,
                   "only the application's own pages may call the host (this page is from https://evil.example)"},
        PolicyCase{"service_from_foreign_page", "fs.write_text", "main", false, "only the application's own pages"},
        PolicyCase{"unknown_command", "no_such", "main", true, "unknown command \"no_such\""},
        PolicyCase{"unknown_service_from_other_window", "fs.nope", "helper", true, "unknown command \"fs.nope\""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ormex
