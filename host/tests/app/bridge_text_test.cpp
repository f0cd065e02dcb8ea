// Window labels and the scripts the bridge runs in a page.
#include <gtest/gtest.h>

#include "bridge.h"
#include "window_manager.h"

namespace ormex {
namespace {

TEST(WindowLabel, LettersDigitsAndAFewMarks) {
  for (const char* ok : {"main", "company-c1", "company-2f9a_x", "a/b:c"}) EXPECT_TRUE(is_valid_window_label(ok)) << ok;
  // The run of 129 letters "a" holds allowed characters only, so it is refused for its length
  // alone; "ünï" shows that letters beyond ASCII do not count.
  for (const std::string& bad : {std::string(), std::string("with space"), std::string("quote'"),
                                std::string("ünï"), std::string(129, 'a')}) {
    EXPECT_FALSE(is_valid_window_label(bad)) << bad;
  }
}

TEST(BridgeScripts, CarryTextAsSafeLiterals) {
  // JavaScript before ES2019 ends a line at U+2028 even inside a string, so it must arrive as an
  // escape, while the apostrophe and "</script>" pass unchanged.
  const std::string script = event_dispatch_script("deep-link", Json::array({"zozaredu://x?a=\u2028'\"</script>"}));
  EXPECT_EQ(script,
            "window.dispatchEvent(new CustomEvent(\"ormex:event\", {detail: {event: \"deep-link\", payload: "
            "[\"zozaredu://x?a=\\u2028'\\\"</script>\"]}}));");
  // The label sits in a double-quoted literal, so only its double quote gains a backslash.
  EXPECT_NE(bridge_start_script("company-'x\"").find("label: \"company-'x\\\"\""), std::string::npos);
}

}  // namespace
}  // namespace ormex
