/*
 * Sorts addresses into the application's own, those for outside programs and the rest, all from
 * one parse whose scheme and host are lower-cased. An address that does not parse belongs to
 * neither group and has no origin.
 */
#include "navigation.h"

#include <glib.h>

namespace ormex {
namespace {

struct ParsedUri {
  std::string scheme, host;
  int port = -1;
  bool ok = false;
};

ParsedUri parse(const std::string& uri) {
  ParsedUri out;
  GError* error = nullptr;
  GUri* u = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, &error);
  if (!u) {
    g_clear_error(&error);
    return out;
  }
  out.ok = true;
  gchar* scheme = g_ascii_strdown(g_uri_get_scheme(u), -1);
  out.scheme = scheme;
  g_free(scheme);
  if (const char* h = g_uri_get_host(u)) {
    gchar* host = g_ascii_strdown(h, -1);
    out.host = host;
    g_free(host);
  }
  out.port = g_uri_get_port(u);
  g_uri_unref(u);
  return out;
}

}  // namespace

bool is_app_address(const std::string& uri, const std::string& scheme, const std::string& host) {
  const ParsedUri p = parse(uri);
  return p.ok && p.port == -1 && g_ascii_strcasecmp(p.scheme.c_str(), scheme.c_str()) == 0 &&
         g_ascii_strcasecmp(p.host.c_str(), host.c_str()) == 0;
}

std::string origin_of(const std::string& uri) {
  const ParsedUri p = parse(uri);
  // mailto: and about:blank have no host and so give "".
  if (!p.ok || p.host.empty()) return "";
  std::string origin = p.scheme;
  origin += "://";
  origin += p.host;
  // Port 8080 on host LocalHost ends as localhost:8080; without a port nothing is added.
  if (p.port != -1) {
    origin += ':';
    origin += std::to_string(p.port);
  }
  return origin;
}

bool opens_outside(const std::string& uri) {
  const ParsedUri p = parse(uri);
  return p.ok && (p.scheme == "http" || p.scheme == "https" || p.scheme == "mailto" || p.scheme == "tel");
}

}  // namespace ormex
