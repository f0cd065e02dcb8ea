#pragma once
// Which addresses a window may show. Only the application's own origin (and
// about:blank) is ever loaded; links to the web, mail and phone open outside.
#include <string>

namespace ormex {

// True for <scheme>://<host>/... exactly (scheme and host without regard to case).
bool is_app_address(const std::string& uri, const std::string& scheme, const std::string& host);
// The origin of an address ("ormex://localhost"), or "" when it has none.
std::string origin_of(const std::string& uri);
// http, https, mailto and tel: what a click may hand to the desktop's default handler.
bool opens_outside(const std::string& uri);

}  // namespace ormex
