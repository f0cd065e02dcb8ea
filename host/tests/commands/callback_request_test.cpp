// Reading the browser's request at the sign-in listener, without sockets.
#include "callback_request.h"

#include <gtest/gtest.h>

namespace ormex {
namespace {

using Kind = CallbackRequest::Kind;

// One raw request and what must be read from it. The parameters default to none, so rows that
// leave them out also demand that none are reported.
struct RequestCase {
  const char* name;
  std::string bytes;
  Kind kind;
  std::map<std::string, std::string> params = {};
};
// gtest finds this overload by the argument's type and prints the row's name instead of its bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class CallbackRequests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(CallbackRequests, AreRead) {
  const RequestCase& c = GetParam();
  const CallbackRequest r = read_callback_request(c.bytes);
  EXPECT_EQ(r.kind, c.kind);
  EXPECT_EQ(r.params, c.params);
}

// The request's second word is read as if it directly followed a host, which is why
// ":70000/callback" fails on its port and ".example/callback" still reaches the path. Dot segments
// are resolved first, even when encoded: "/x/%2E%2e/./%2e/callback" drops "x" and becomes
// "/callback". Other escapes in the path stay as they are, so "/call%62ack" is another path.
// "/callback/." becomes "/callback/", whose trailing slash also makes it another path. A request
// is unusable when it has no second word on the first line or the host part is malformed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallbackRequests,
    ::testing::ValuesIn(std::vector<RequestCase>{
        {"plain", "GET /callback?code=a HTTP/1.1\r\nHost: x\r\n\r\n", Kind::callback, {{"code", "a"}}},
        {"method_plays_no_part", "BREW /callback?code=a\n", Kind::callback, {{"code", "a"}}},
        {"no_line_break_at_all", "GET /callback?code=a", Kind::callback, {{"code", "a"}}},
        {"tabs_and_unicode_blanks_split_words", "GET\t/callback?x=1\xE2\x80\x83HTTP/1.1\r\n", Kind::callback, {{"x", "1"}}},
        {"empty", "", Kind::unusable},
        {"empty_first_line", "\r\nGET /callback HTTP/1.1\r\n", Kind::unusable},
        {"one_word", "GET\r\n", Kind::unusable},
        {"only_blanks", "   \r\n", Kind::unusable},
        {"port_out_of_range", "GET :70000/callback HTTP/1.1\r\n", Kind::unusable},
        {"port_not_a_number", "GET :8x/callback HTTP/1.1\r\n", Kind::unusable},
        {"empty_host_after_credentials", "GET @/callback HTTP/1.1\r\n", Kind::unusable},
        {"forbidden_host_character", "GET <x>/callback HTTP/1.1\r\n", Kind::unusable},
        {"empty_port_is_fine", "GET :/callback?a=b HTTP/1.1\r\n", Kind::callback, {{"a", "b"}}},
        {"credentials_are_fine", "GET user:pw@example/callback?a=b HTTP/1.1\r\n", Kind::callback, {{"a", "b"}}},
        {"host_extension_keeps_the_path", "GET .example/callback?a=b HTTP/1.1\r\n", Kind::callback, {{"a", "b"}}},
        {"dot_segments", "GET /x/../callback?a=1 HTTP/1.1\r\n", Kind::callback, {{"a", "1"}}},
        {"encoded_dot_segments", "GET /x/%2E%2e/./%2e/callback?a=1 HTTP/1.1\r\n", Kind::callback, {{"a", "1"}}},
        {"backslash_is_a_slash", "GET \\callback?a=1 HTTP/1.1\r\n", Kind::callback, {{"a", "1"}}},
        {"too_many_double_dots_stay_at_root", "GET /../../callback HTTP/1.1\r\n", Kind::callback},
        {"fragment_ends_the_query", "GET /callback?code=1#code=2 HTTP/1.1\r\n", Kind::callback, {{"code", "1"}}},
        {"fragment_before_query", "GET /callback#x?code=1 HTTP/1.1\r\n", Kind::callback},
        {"trailing_slash", "GET /callback/ HTTP/1.1\r\n", Kind::other_path},
        {"trailing_dot_segment", "GET /callback/. HTTP/1.1\r\n", Kind::other_path},
        {"other_case", "GET /CALLBACK HTTP/1.1\r\n", Kind::other_path},
        {"encoded_letters_are_not_decoded", "GET /call%62ack HTTP/1.1\r\n", Kind::other_path},
        {"absolute_form_is_another_path", "GET http://localhost:1/callback HTTP/1.1\r\n", Kind::other_path},
        {"double_slash", "GET //callback HTTP/1.1\r\n", Kind::other_path},
        {"no_path", "GET ?code=1 HTTP/1.1\r\n", Kind::other_path},
        {"invalid_utf8_is_replaced", "GET /callback?n=\xFF HTTP/1.1\r\n", Kind::callback, {{"n", "\xEF\xBF\xBD"}}},
    }),
    [](const auto& row) { return std::string(row.param.name); });

// Pairs are split at "&" and empty pieces are skipped, so "&&&" gives nothing. A pair splits at
// its first "=" only: "a=1=2" gives "1=2". A plus becomes a blank, while "%2B" becomes a real
// plus, so the plus step must come before the escapes are decoded. Incomplete escapes such as "%4"
// stay literal, and the cut-off sequence "%e2%82" turns into a single U+FFFD. A repeated key keeps
// its last value.
TEST(FormDecoding, FollowsTheFormRules) {
  const std::pair<std::string, std::map<std::string, std::string>> rows[] = {
      {"", {}},
      {"&&&", {}},
      {"a", {{"a", ""}}},
      {"a=", {{"a", ""}}},
      {"=b", {{"", "b"}}},
      {"a=1=2", {{"a", "1=2"}}},
      {"a+b=c+d", {{"a b", "c d"}}},
      {"a=%2B", {{"a", "+"}}},
      {"a=%", {{"a", "%"}}},
      {"a=%4", {{"a", "%4"}}},
      {"a=%e2%82%ac", {{"a", "\xE2\x82\xAC"}}},
      {"a=%e2%82", {{"a", "\xEF\xBF\xBD"}}},
      {"a=1&b=2&a=3", {{"a", "3"}, {"b", "2"}}},
  };
  for (const auto& [query, expected] : rows) EXPECT_EQ(parse_form(query), expected) << query;
}

}  // namespace
}  // namespace ormex
