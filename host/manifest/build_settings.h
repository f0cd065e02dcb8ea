#pragma once
// Build settings: the product web site and the base addresses of the outside
// services. One JSON file (host/manifest/build_settings.json, or the file given
// to CMake as ORMEX_BUILD_SETTINGS) feeds both the host and the front end, so
// an end-to-end build can point every service at a loopback fake.
#include <string>

#include <nlohmann/json.hpp>

#include "result.h"

namespace ormex {

struct BuildSettings {
  std::string product_site_url;       // productSiteURL
  std::string anthropic_api_url;      // anthropicApiURL
  std::string anthropic_console_url;  // anthropicConsoleURL
  std::string anthropic_sign_in_url;  // anthropicSignInURL
  std::string openai_api_url;         // openaiApiURL
  std::string google_api_url;         // googleApiURL
  std::string xai_api_url;            // xaiApiURL
  std::string openrouter_url;         // openrouterURL
  std::string ollama_cloud_url;       // ollamaCloudURL
  std::string telegram_api_url;       // telegramApiURL
  std::string ntfy_url;               // ntfyURL
  std::string anthropic_oauth_client_id;  // anthropicOAuthClientId
};

// Parses the settings file's text. Every key is required and every address
// must be an absolute http(s) address without a trailing slash, so the paths
// the callers append ("/v1/messages") always join cleanly.
Result<BuildSettings> parse_build_settings(const std::string& json_text);

// The settings compiled into this build.
const std::string& embedded_build_settings_json();

}  // namespace ormex
