/*
 * Checks how values are read from a call's JSON arguments, which window labels are accepted and
 * how text is put into page scripts. Each reader returns a result holding the value or a full
 * error sentence that names the argument. The optional readers add an inner layer, where success
 * with an empty optional means that the argument was not given.
 */
#include "call_args.h"

#include <gtest/gtest.h>

#include "bridge.h"
#include "window_manager.h"

namespace ormex {
namespace {

TEST(CallArgs, ChecksTypesAndRanges) {
  const Json args = {{"label", "main"}, {"width", 1180}, {"half", 1.5}, {"big", 1e12}, {"neg", -1}, {"text", 5},
                     {"nothing", nullptr}};
  EXPECT_EQ(*text_arg(args, "label"), "main");
  EXPECT_EQ(text_arg(args, "text").error(), "argument \"text\" must be a text");
  EXPECT_EQ(text_arg(args, "absent").error(), "missing argument \"absent\"");
  // A JSON null is reported in the same words as an absent key.
  EXPECT_EQ(text_arg(args, "nothing").error(), "missing argument \"nothing\"");
  EXPECT_EQ(*int_arg(args, "width", 1, 16384), 1180);
  // Each key breaks the rule differently: 1.5 is not whole, 1e12 is above 16384 and -1 is below 0,
  // yet they share one sentence.
  for (const char* key : {"half", "big", "neg"}) {
    EXPECT_EQ(int_arg(args, key, 0, 16384).error(),
              std::string("argument \"") + key + "\" must be a whole number from 0 to 16384");
  }
  EXPECT_FALSE(optional_int_arg(args, "absent", 0, 1)->has_value());
  EXPECT_FALSE(optional_text_arg(args, "nothing")->has_value());
  // Optional covers absence only: "text" is present but holds the number 5, so the outer result
  // fails.
  EXPECT_FALSE(optional_text_arg(args, "text").ok());
}

TEST(WindowLabel, LettersDigitsAndAFewMarks) {
  for (const char* ok : {"main", "company-c1", "company-2f9a_x", "a/b:c"}) EXPECT_TRUE(is_valid_window_label(ok)) << ok;
  for (const std::string bad : {std::string(), std::string("with space"), std::string("quote'"),
                                std::string("ünï"), std::string(129, 'a')}) {
    EXPECT_FALSE(is_valid_window_label(bad)) << bad;
  }
}

TEST(BridgeScripts, CarryTextAsSafeLiterals) {
  const std::string script = event_dispatch_script("deep-link", Json::array({"zozaredu://x?a=\u2028'\"</script>"}));
  EXPECT_EQ(script,
            "window.dispatchEvent(new CustomEvent(\"ormex:event\", {detail: {event: \"deep-link\", payload: "
            "[\"zozaredu://x?a=\\u2028'\\\"</script>\"]}}));");
  EXPECT_NE(bridge_start_script("company-'x\"").find("label: \"company-'x\\\"\""), std::string::npos);
}

}  // namespace
}  // namespace ormex
