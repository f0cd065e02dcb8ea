// The bridge's JSON text is nlohmann's, byte for byte, for every kind of value.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "json_text.h"

namespace ormex {
namespace {

using Json = nlohmann::json;

std::string every_control_character() {
  std::string s;
  // Starts at 0, so the text begins with a NUL byte; appending char by char keeps it, where a C
  // string would end there.
  for (int c = 0; c < 0x20; ++c) s += static_cast<char>(c);
  // DEL is added because JSON does not require an escape for it, unlike the 32 characters before
  // it.
  return s + "\x7f";
}

TEST(JsonText, WritesWhatNlohmannWrites) {
  std::string long_text;
  // Quotes, a multi-byte mark, a backslash and control characters recur through some 390,000
  // bytes, so escapes fall at many different offsets.
  for (int i = 0; i < 20000; ++i) long_text += "Zeile \"" + std::to_string(i) + "\" ✓\\\n\t";
  const Json cases[] = {
      nullptr,
      true,
      false,
      0,
      -1,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      1.5,
      -0.0,
      1e300,
      0.1,
      "",
      "plain",
      every_control_character(),
      "quote \" backslash \\ slash /",
      "ü ✓ 😀 \u2028 \u2029",
      std::string("nul \0 inside", 12),
      "not UTF-8: \xff \xc3 \xe2\x82 end \xed\xa0\x80",
      long_text,
      Json::object(),
      Json::array(),
      Json{{"chunk", std::string(300000, 'A')}, {"done", false}},
      Json{{"b", {1, 2.25, "x"}}, {"a", {{"nested", {{"deep", nullptr}}}}}, {"ke\"y\n", "v"}, {"\xff", "bad key"}},
      Json::array({Json::object(), Json::array(), "", 0}),
  };
  for (const Json& value : cases) {
    // The replace handler writes U+FFFD for broken UTF-8, where the default one throws. The
    // failure message needs it too, and keeps 80 bytes so that the long cases stay readable.
    EXPECT_EQ(json_text(value), value.dump(-1, ' ', false, Json::error_handler_t::replace)) << value.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 80);
  }
}

}  // namespace
}  // namespace ormex
