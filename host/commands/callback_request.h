#pragma once
// Reading the one request that a browser sends to the sign-in listener: the
// first line's target, resolved against "http://localhost" the way a URL
// parser does, and the query decoded as form data.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ormex {

struct ParsedTarget {
  std::string path;                  // normalised: dot segments resolved, "\" as "/"
  std::optional<std::string> query;  // without the "?"
};

// Nothing when "http://localhost" + target is not a valid URL.
std::optional<ParsedTarget> parse_target(std::string_view target);

// application/x-www-form-urlencoded: pairs split at "&" (empty ones skipped),
// name and value at the first "=", "+" as a blank, percent escapes decoded as
// UTF-8 with replacement characters; a later name overwrites an earlier one.
std::map<std::string, std::string> parse_form(std::string_view query);

struct CallbackRequest {
  enum class Kind { unusable, other_path, callback } kind = Kind::unusable;
  std::map<std::string, std::string> params;
};

// From the bytes of one receive: unusable when there is no first line, fewer
// than two words on it, or no valid URL.
CallbackRequest read_callback_request(std::string_view bytes);

}  // namespace ormex
