/*
 * Turns the settings text into a BuildSettings, or into an error naming the first key at fault.
 * One table ties each JSON key to its member and says whether the value must be a base address;
 * the parser walks that table, so keys outside it are ignored.
 */
#include "build_settings.h"

#include <utility>
#include <vector>

namespace ormex {
namespace {

struct Field {
  const char* key;
  std::string BuildSettings::*member;
  bool is_address;
};

// A new setting needs a row here: without one its member stays empty and parsing still succeeds.
const std::vector<Field>& fields() {
  static const std::vector<Field> table = {
      {"productSiteURL", &BuildSettings::product_site_url, true},
      {"anthropicApiURL", &BuildSettings::anthropic_api_url, true},
      {"anthropicConsoleURL", &BuildSettings::anthropic_console_url, true},
      {"anthropicSignInURL", &BuildSettings::anthropic_sign_in_url, true},
      {"openaiApiURL", &BuildSettings::openai_api_url, true},
      {"googleApiURL", &BuildSettings::google_api_url, true},
      {"xaiApiURL", &BuildSettings::xai_api_url, true},
      {"openrouterURL", &BuildSettings::openrouter_url, true},
      {"ollamaCloudURL", &BuildSettings::ollama_cloud_url, true},
      {"telegramApiURL", &BuildSettings::telegram_api_url, true},
      {"ntfyURL", &BuildSettings::ntfy_url, true},
      {"anthropicOAuthClientId", &BuildSettings::anthropic_oauth_client_id, false},
  };
  return table;
}

bool is_base_address(const std::string& value) {
  const bool scheme_ok = value.rfind("https://", 0) == 0 || value.rfind("http://", 0) == 0;
  const auto host_start = value.find("://") + 3;
  return scheme_ok && value.size() > host_start && value.back() != '/';
}

}  // namespace

Result<BuildSettings> parse_build_settings(const std::string& json_text) {
  // With exceptions off, malformed text comes back as a discarded value, tested on the next line.
  nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return fail("build settings: not a JSON object");
  BuildSettings settings;
  for (const auto& field : fields()) {
    auto it = doc.find(field.key);
    if (it == doc.end() || !it->is_string() || it->get<std::string>().empty()) {
      return fail(std::string("build settings: \"") + field.key + "\" is missing or not a text");
    }
    std::string value = it->get<std::string>();
    if (field.is_address && !is_base_address(value)) {
      return fail(std::string("build settings: \"") + field.key +
                  "\" must be an http(s) address without a trailing slash");
    }
    settings.*field.member = std::move(value);
  }
  return settings;
}

}  // namespace ormex
