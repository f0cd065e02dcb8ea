/*
 * Checks how launch arguments yield a deep link and how addresses are sorted for navigation. A
 * launch first loses its automation switch, and what remains must be the program followed by one
 * link of a known scheme. Addresses are put to three separate questions: whether they belong to
 * the application, what their origin is, and whether they open outside it.
 */
#include "deep_link.h"

#include <gtest/gtest.h>

#include "application.h"
#include "navigation.h"

namespace ormex {
namespace {

struct LinkCase {
  const char* name;
  std::vector<std::string> args;
  // Empty when the arguments must not be taken as a link at all.
  std::optional<std::string> link;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class DeepLinkFromArgs : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DeepLinkFromArgs, OnlyTheProgramAndOneLinkOfOurScheme) {
  EXPECT_EQ(deep_link_from_args(GetParam().args, {"zozaredu"}), GetParam().link);
}

// The scheme is compared without regard to case, but the link comes back as it was typed, so
// "ZOZAREDU" stays in capitals. It must match as a whole: "zozaredux" is refused. The last row has
// not even a program name, so the list may be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeepLinkFromArgs,
    ::testing::Values(
        LinkCase{"one_link", {"/usr/bin/ormex", "zozaredu://openrouter?code=abc"}, "zozaredu://openrouter?code=abc"},
        LinkCase{"scheme_in_capitals", {"ormex", "ZOZAREDU://openrouter"}, "ZOZAREDU://openrouter"},
        LinkCase{"two_links", {"ormex", "zozaredu://a", "zozaredu://b"}, std::nullopt},
        LinkCase{"other_scheme", {"ormex", "https://example.com/"}, std::nullopt},
        LinkCase{"not_a_url", {"ormex", "openrouter"}, std::nullopt},
        LinkCase{"scheme_prefix_only", {"ormex", "zozaredux://a"}, std::nullopt},
        LinkCase{"no_argument", {"ormex"}, std::nullopt},
        LinkCase{"nothing", {}, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LaunchOptions, AutomationIsTakenOutOfTheArguments) {
  const char* argv[] = {"ormex", "--automation", "zozaredu://x"};
  // parse_launch takes the argv shape of main, hence the cast from string literals; the count is
  // passed by hand and must match the array.
  auto o = parse_launch(3, const_cast<char**>(argv));
  EXPECT_TRUE(o.automation);
  EXPECT_EQ(o.args, (std::vector<std::string>{"ormex", "zozaredu://x"}));
  const char* plain[] = {"ormex", "zozaredu://x"};
  EXPECT_FALSE(parse_launch(2, const_cast<char**>(plain)).automation);
}

struct AddressCase {
  const char* uri;
  bool app;
  const char* origin;
  bool outside;
};

TEST(Navigation, KnowsTheApplicationsOwnAddresses) {
  const std::vector<AddressCase> cases = {
      {"ormex://localhost/index.html", true, "ormex://localhost", false},
      {"ORMEX://LocalHost/index.html?company=c1", true, "ormex://localhost", false},
      {"ormex://elsewhere/index.html", false, "ormex://elsewhere", false},
      {"ormex://localhost:8080/", false, "ormex://localhost:8080", false},
      {"https://example.com/a", false, "https://example.com", true},
      {"http://127.0.0.1:1420/", false, "http://127.0.0.1:1420", true},
      {"mailto:owner@example.com", false, "", true},
      {"tel:+123", false, "", true},
      {"file:///etc/passwd", false, "", false},
      {"about:blank", false, "", false},
      {"not a uri", false, "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_app_address(c.uri, "ormex", "localhost"), c.app) << c.uri;
    EXPECT_EQ(origin_of(c.uri), c.origin) << c.uri;
    EXPECT_EQ(opens_outside(c.uri), c.outside) << c.uri;
  }
}

}  // namespace
}  // namespace ormex
