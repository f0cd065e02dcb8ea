/*
 * Picks the deep link out of a launch's arguments by parsing the URL and comparing its scheme with
 * the configured ones.
 */
#include "deep_link.h"

#include <glib.h>

#include <algorithm>

namespace ormex {

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  const std::string& url = args[1];
  GError* error = nullptr;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  // Copied because the scheme belongs to `uri`, which is released next.
  std::string scheme = g_uri_get_scheme(uri);
  g_uri_unref(uri);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  const bool known = std::any_of(schemes.begin(), schemes.end(), [&](const std::string& s) {
    return g_ascii_strcasecmp(s.c_str(), scheme.c_str()) == 0;
  });
  if (!known) return std::nullopt;
  // The text goes back as it was given; only the compared scheme was lower-cased.
  return url;
}

}  // namespace ormex
