#pragma once
// Response bodies reach the page through a URI scheme of their own
// ("ormex-body://localhost/<token>"), read by the page's own fetch as a
// native stream: bulk bytes never cross the bridge as base64. Each address
// is random and good for one load; the load reads the transfer's body from
// the HTTP engine as it arrives, and stopping the load (the page's abort,
// a cancelled reader) cancels the transfer.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <webkit2/webkit2.h>

#include "http_engine.h"

namespace ormex::platform {

class BodyScheme {
 public:
  static constexpr const char* kScheme = "ormex-body";

  // Registers the scheme with `context` (secure, CORS-enabled, answering
  // `page_origin` only). The scheme keeps `scheme` alive.
  static std::shared_ptr<BodyScheme> install(WebKitWebContext* context, std::shared_ptr<HttpEngine> engine,
                                             std::string page_origin);

  // A one-time address for the body of the transfer `key`.
  std::string issue(const std::string& key);

 private:
  BodyScheme(std::shared_ptr<HttpEngine> engine, std::string origin);
  static void on_request(WebKitURISchemeRequest* request, gpointer data);
  std::string take(const std::string& token);

  std::shared_ptr<HttpEngine> engine_;
  std::string origin_;
  std::mutex mutex_;
  std::map<std::string, std::string> tokens_;  // token → transfer key
};

// The stream a load reads (exposed for tests): the body of `key`, piece by piece.
GInputStream* body_stream_new(std::shared_ptr<HttpEngine> engine, const std::string& key);

}  // namespace ormex::platform
