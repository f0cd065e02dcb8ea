/*
 * Reads the first line of an HTTP request and works out whether it asks for "/callback" and with
 * which parameters. read_callback_request() picks the second word, parse_target() turns it into a
 * normalised path and a raw query, and parse_form() decodes the query into a map. A request that
 * is empty, too short or has a bad target keeps the default kind; a good target with a different
 * path is marked other_path.
 */
#include "callback_request.h"

#include <cctype>
#include <vector>

#include "percent_decode.h"
#include "utf8.h"

namespace ormex {
namespace {

// The casts are needed because tolower() is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Percent-encoded dots count as dots, in either case of the "e", so "%2E%2e" also climbs one
// level.
bool single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// Code points that no host may hold (after percent-decoding).
bool forbidden_in_host(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '#': case '%': case '/': case ':': case '<': case '>': case '?':
    case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Checks user, host and port as they stand after "localhost" is put in front. A target ":8080/x"
// gives "localhost:8080" and passes; "@other/x" makes "other" the host. The host is only checked,
// not returned.
bool valid_authority(std::string_view authority) {
  // Credentials end at the last "@"; a host must follow.
  const std::size_t at = authority.rfind('@');
  std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view host = host_port, port;
  // Split at the first colon; a second one lands in the port and fails the digit test.
  if (const std::size_t colon = host_port.find(':'); colon != std::string_view::npos) {
    host = host_port.substr(0, colon);
    port = host_port.substr(colon + 1);
  }
  if (host.empty()) return false;
  for (const char c : host)
    if (c == '%' ? false : forbidden_in_host(static_cast<unsigned char>(c))) return false;
  // "%" was let through above as the start of an escape. The decoded host is tested again, so
  // "a%2Fb" is refused for its slash.
  const std::string decoded = percent_decode(host);
  if (!utf8::is_valid(decoded)) return false;
  for (const char c : decoded)
    if (forbidden_in_host(static_cast<unsigned char>(c))) return false;
  std::uint32_t value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so value cannot exceed 655359 and never overflows. An empty port is
    // accepted.
    if (value > 65535) return false;
  }
  return true;
}

}  // namespace

// For example "/a/../callback?code=1#x" gives the path "/callback" and the query "code=1".
std::optional<ParsedTarget> parse_target(std::string_view target) {
  // Tabs and line breaks vanish from URLs; the rest of the target is taken as
  // it stands after "http://localhost".
  std::string input = "localhost";
  for (const char c : target)
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.pop_back();

  const std::size_t authority_end = input.find_first_of("/\\?#");
  const std::string_view whole(input);
  if (!valid_authority(whole.substr(0, authority_end))) return std::nullopt;
  ParsedTarget parsed;
  if (authority_end == std::string::npos) {
    parsed.path = "/";
    return parsed;
  }
  std::string_view rest = whole.substr(authority_end);
  // The fragment goes first, so a "?" behind "#" does not start a query: "/a#b?c" has none.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string_view path = rest;
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    path = rest.substr(0, q);
    // "/callback?" sets an empty query, while "/callback" leaves it unset.
    parsed.query = std::string(rest.substr(q + 1));
  }

  std::vector<std::string_view> segments;
  // Empty when the target starts with "?" or "#"; the path then becomes "/".
  if (!path.empty()) {
    path.remove_prefix(1);  // the "/" or "\" that starts the path
    for (;;) {
      const std::size_t sep = path.find_first_of("/\\");
      const std::string_view segment = path.substr(0, sep);
      const bool last = sep == std::string_view::npos;
      // Going up from the root stays at the root. A dot segment at the end leaves an empty
      // segment, which keeps the closing slash: "/a/b/.." becomes "/a/".
      if (double_dot(segment)) {
        if (!segments.empty()) segments.pop_back();
        if (last) segments.emplace_back();
      } else if (single_dot(segment)) {
        if (last) segments.emplace_back();
      } else {
        // Empty segments are kept and escapes are not decoded, so "//callback" and "/%63allback"
        // do not match "/callback" later.
        segments.push_back(segment);
      }
      if (last) break;
      path.remove_prefix(sep + 1);
    }
  }
  std::string joined(1, '/');
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) joined.push_back('/');
    joined.append(segments[i].data(), segments[i].size());
  }
  parsed.path = std::move(joined);
  return parsed;
}

// "a=1&&b=x+y&a=2" gives a="2" and b="x y": empty pieces are skipped and a later value replaces an
// earlier one.
std::map<std::string, std::string> parse_form(std::string_view query) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    // Only the first "=" splits, so "a=b=c" has the value "b=c"; a piece without one becomes a
    // name with an empty value.
    const std::size_t eq = piece.find('=');
    std::string name(piece.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
    // Done before percent-decoding, so that "%2B" still yields a real plus sign.
    for (auto* part : {&name, &value})
      for (char& c : *part)
        if (c == '+') c = ' ';
    out[utf8::decode_lossy(percent_decode(name))] = utf8::decode_lossy(percent_decode(value));
  }
  return out;
}

CallbackRequest read_callback_request(std::string_view bytes) {
  CallbackRequest request;
  const std::string text = utf8::decode_lossy(bytes);
  std::string_view line(text);
  if (const std::size_t nl = line.find('\n'); nl != std::string_view::npos) {
    line = line.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  if (line.empty()) return request;

  // The second word, words being separated by Unicode white space.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Returns the byte length of the white space at a position, or 0. Lengths 1 to 3 are tried until
  // the bytes form valid UTF-8: U+3000 takes three. Inside a character nothing is valid, so a word
  // is not cut there.
  auto space_len = [&](std::size_t at) -> std::size_t {
    for (std::size_t len = 1; len <= 3 && at + len <= line.size(); ++len) {
      const std::string_view piece = line.substr(at, len);
      if (utf8::is_valid(piece)) return utf8::trim(piece).empty() ? len : 0;
    }
    return 0;
  };
  // "GET /callback?x=1 HTTP/1.1" stops after the target; the method is not looked at.
  while (i < line.size() && words.size() < 2) {
    while (i < line.size() && space_len(i)) i += space_len(i);
    const std::size_t start = i;
    while (i < line.size() && !space_len(i)) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.size() < 2) return request;

  auto target = parse_target(words[1]);
  if (!target) return request;
  if (target->path != "/callback") {
    request.kind = CallbackRequest::Kind::other_path;
    return request;
  }
  request.kind = CallbackRequest::Kind::callback;
  if (target->query) request.params = parse_form(*target->query);
  return request;
}

}  // namespace ormex
