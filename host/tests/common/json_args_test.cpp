// Argument readers: values, and the failure texts of services and host commands.
#include "json_args.h"

#include <gtest/gtest.h>

namespace ormex {
namespace {

// One argument object for the whole file, with a key for each kind of value the readers must tell
// apart: null, a fraction, a whole number stored as a float, a number out of range. The explicit
// Json::array calls matter in the pairs, because a bare brace list of a name and a value would be
// taken for an object.
const Json kArgs = {{"label", "main"},
                    {"width", 1180},
                    {"half", 1.5},
                    {"big", 1e12},
                    {"neg", -1},
                    {"text", 5},
                    {"nothing", nullptr},
                    {"on", true},
                    {"port", 8080.0},
                    {"pairs", Json::array({Json::array({"a", "1"})})},
                    {"bad_pairs", Json::array({Json::array({"a", 1})})},
                    {"env", Json::object({{"A", "x"}})},
                    {"list", Json::array({"a", "b"})}};

TEST(JsonArgs, ServicesReadTypesAndRanges) {
  EXPECT_EQ(*text_arg(kArgs, "label"), "main");
  EXPECT_EQ(*int_arg(kArgs, "width", 1, 16384), 1180);
  EXPECT_TRUE(*bool_arg_or(kArgs, "on", false));
  EXPECT_TRUE(*bool_arg_or(kArgs, "absent", true));
  // Two layers are read here: the arrow goes through the result, which must be a success, to the
  // optional inside it. An absent optional argument is thus a success without a value, not a
  // failure.
  EXPECT_FALSE(optional_int_arg(kArgs, "absent", 0, 1)->has_value());
  EXPECT_FALSE(optional_text_arg(kArgs, "nothing")->has_value());
  // For pairs, null gives an empty list, so a caller can loop over it without a separate check.
  EXPECT_TRUE(optional_pairs_arg(kArgs, "nothing")->empty());
  EXPECT_EQ(*optional_pairs_arg(kArgs, "pairs"), (TextPairs{{"a", "1"}}));
  EXPECT_FALSE(optional_value_arg(kArgs, "nothing").has_value());
}

TEST(JsonArgs, ServiceFailuresNameTheArgument) {
  // Both columns are strings of their own, so the error texts outlive the temporary results they
  // come from. A required argument that is null counts as missing, while one of the wrong kind is
  // invalid. The values 1.5, 1e12 and -1 are all numbers, so they fail with the range text and not
  // with "expected a number".
  const std::pair<std::string, std::string> failures[] = {
      {text_arg(kArgs, "text").error(), "invalid argument \"text\": expected a text"},
      {text_arg(kArgs, "absent").error(), "missing argument \"absent\""},
      {text_arg(kArgs, "nothing").error(), "missing argument \"nothing\""},
      {optional_text_arg(kArgs, "width").error(), "invalid argument \"width\": expected a text"},
      {bool_arg_or(kArgs, "label", false).error(), "invalid argument \"label\": expected true or false"},
      {int_arg(kArgs, "label", 0, 1).error(), "invalid argument \"label\": expected a number"},
      {int_arg(kArgs, "half", 0, 16384).error(), "invalid argument \"half\": expected a whole number from 0 to 16384"},
      {int_arg(kArgs, "big", 0, 16384).error(), "invalid argument \"big\": expected a whole number from 0 to 16384"},
      {int_arg(kArgs, "neg", 0, 16384).error(), "invalid argument \"neg\": expected a whole number from 0 to 16384"},
      {optional_pairs_arg(kArgs, "bad_pairs").error(), "invalid argument \"bad_pairs\": expected an array of [name, value] pairs"},
  };
  for (const auto& [got, want] : failures) EXPECT_EQ(got, want);
}

TEST(JsonArgs, HostCommandsFailWithTheChannelsArgumentError) {
  // The command name as a last argument selects the host command overloads, which share names such
  // as text_arg with the service readers but word their failures differently.
  const char* c = "cmd";
  EXPECT_EQ(*port_arg(kArgs, "port", c), 8080);  // a whole float counts
  EXPECT_EQ(*texts_arg(kArgs, "list", c), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(text_map_arg(kArgs, "env", c)->at("A"), "x");
  // Absent and null get the same text here, unlike the "missing argument" of the services. The
  // upper bounds in the texts are the largest values of 64 and 16 unsigned bits. "pairs" fails as
  // a list of texts because its one element is itself an array.
  const std::pair<std::string, std::string> failures[] = {
      {text_arg(kArgs, "absent", c).error(), "invalid args `absent` for command `cmd`: expected a string"},
      {text_arg(kArgs, "nothing", c).error(), "invalid args `nothing` for command `cmd`: expected a string"},
      {optional_text_arg(kArgs, "width", c).error(), "invalid args `width` for command `cmd`: expected a string or null"},
      {bool_arg(kArgs, "label", c).error(), "invalid args `label` for command `cmd`: expected a boolean"},
      {u64_arg(kArgs, "neg", c).error(),
       "invalid args `neg` for command `cmd`: expected an integer from 0 to 18446744073709551615"},
      {u64_arg(kArgs, "half", c).error(),
       "invalid args `half` for command `cmd`: expected an integer from 0 to 18446744073709551615"},
      {port_arg(kArgs, "big", c).error(), "invalid args `big` for command `cmd`: expected an integer from 0 to 65535"},
      {texts_arg(kArgs, "pairs", c).error(), "invalid args `pairs` for command `cmd`: expected an array of strings"},
      {pairs_arg(kArgs, "absent", c).error(),
       "invalid args `absent` for command `cmd`: expected an array of [name, value] string pairs"},
      {text_map_arg(kArgs, "list", c).error(), "invalid args `list` for command `cmd`: expected an object of string values"},
  };
  for (const auto& [got, want] : failures) EXPECT_EQ(got, want);
}

TEST(JsonArgs, TheFirstFailureInReadingOrderWins) {
  auto a = text_arg(kArgs, "label");
  auto b = text_arg(kArgs, "text");
  auto c = text_arg(kArgs, "absent");
  EXPECT_FALSE(first_failure(a).has_value());
  // The order of the parameters decides, not the order in which the values were read: a succeeded
  // and is skipped, then b is reported before c. Swapping b and c in the next check changes the
  // message.
  EXPECT_EQ(first_failure(a, b, c)->message, "invalid argument \"text\": expected a text");
  EXPECT_EQ(first_failure(a, c, b)->message, "missing argument \"absent\"");
}

}  // namespace
}  // namespace ormex
