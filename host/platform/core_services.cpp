/*
 * Chooses the build settings and registers the services on one registry and one shared state. The
 * window-closed call handed back is the one that the HTTP service returns.
 */
#include "core_services.h"

#include "fs_service.h"
#include "http_service.h"
#include "os_service.h"
#include "path_service.h"
#include "secrets_service.h"
#include "shell_service.h"

namespace ormex::platform {

BuildSettings settings_or_embedded(const BuildSettings* settings) {
  if (settings) return *settings;
  // Embedded settings that do not parse are not reported: the defaults of BuildSettings take their
  // place.
  if (auto embedded = parse_build_settings(embedded_build_settings_json())) return embedded.value();
  return BuildSettings{};
}

std::function<void(const std::string& label)> register_core_services(CommandRegistry& registry, const StatePtr& state) {
  register_os_service(registry, state);
  register_shell_service(registry, state);
  auto window_closed = register_http_service(registry, state, std::make_shared<HttpEngine>());
  register_fs_service(registry, state);
  register_path_service(registry, state);
  register_secrets_service(registry, state,
                           std::make_shared<SecretsStore>(state->folders().config, make_libsecret_keyring()));
  return window_closed;
}

}  // namespace ormex::platform
