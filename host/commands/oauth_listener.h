#pragma once
// The loopback listener that receives the browser's redirect at the end of a
// connector's sign-in: one request to "/callback" on 127.0.0.1 (and ::1 where
// possible), answered with a short page, its query handed to the front end.
#include <chrono>
#include <cstdint>
#include <string>

#include "command_registry.h"

namespace ormex {

struct OAuthLimits {
  // How long an accepted connection may take to send its request.
  std::chrono::milliseconds receive_timeout{5000};
};
OAuthLimits& oauth_limits();  // tests shorten it

// The port bound, or "Port <port> on this computer is busy, ..." / a system
// error text.
Result<std::uint16_t> oauth_listen(std::uint16_t port, bool allow_fallback);
// The callback's query parameters, or the time-out / cancellation text.
Result<Json> oauth_wait(std::uint16_t port, std::uint64_t timeout_secs);
void oauth_stop(std::uint16_t port);

std::string oauth_timeout_text(std::uint64_t timeout_secs);
// The whole HTTP reply, headers and body.
std::string oauth_reply(const std::string& status, const std::string& body);
std::string oauth_result_page(bool sign_in_failed);

}  // namespace ormex
