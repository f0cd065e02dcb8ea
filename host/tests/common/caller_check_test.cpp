// Which pages and windows may call the host, and the texts of a refusal.
#include "caller_check.h"

#include <gtest/gtest.h>

namespace ormex {
namespace {

TEST(CallerCheck, OnlyMainAndCompanyWindowsMayUsePlatformServices) {
  for (const char* label : {"main", "company-", "company-7f3a"}) EXPECT_TRUE(window_may_use_platform_services(label)) << label;
  // Labels are compared whole and by case, so "Main" and "main2" fail. The company prefix includes
  // its hyphen: "company" and "companyx" fail, while the bare "company-" above passes.
  for (const char* label : {"x", "Main", "companyx", "company", "", "main2", "settings"})
    EXPECT_FALSE(window_may_use_platform_services(label)) << label;
}

TEST(CallerCheck, RefusesForeignPagesFirstThenOtherWindows) {
  // An empty refusal means the call may go ahead. The row with window "x" on a foreign page breaks
  // both rules and expects the page text, which fixes the order of the checks: the window is
  // judged once the page has passed.
  const struct {
    CallContext ctx;
    const char* refusal;
  } rows[] = {
      {{"main", "ormex://localhost", true}, ""},
      {{"company-c1", "ormex://localhost", true}, ""},
      {{"main", "https://evil.example", false},
       "\"fs.read_text\" was refused: only the application's own pages may call the host (this page is from "
       "https://evil.example)"},
      {{"main", "", false},
       "\"fs.read_text\" was refused: only the application's own pages may call the host (this page is of no origin)"},
      {{"x", "https://evil.example", false},
       "\"fs.read_text\" was refused: only the application's own pages may call the host (this page is from "
       "https://evil.example)"},
      {{"x", "ormex://localhost", true},
       "\"fs.read_text\" is not allowed in the window \"x\": platform services are open only to the window \"main\" "
       "and company windows"},
  };
  for (const auto& row : rows) EXPECT_EQ(refuse_service_caller("fs.read_text", row.ctx), row.refusal) << row.ctx.window_label;
}

}  // namespace
}  // namespace ormex
