/*
 * Builds the one state object that the platform services share and registers every service's
 * handlers against it. The build settings come from the context when it brings them, else from the
 * embedded JSON if that parses, else they keep their defaults. What the HTTP registration returns
 * goes back to the caller through the context.
 */
#include "platform_services.h"

#include "dialog_service.h"
#include "fs_service.h"
#include "http_service.h"
#include "notification_service.h"
#include "opener_service.h"
#include "os_service.h"
#include "path_service.h"
#include "platform_state.h"
#include "secrets_service.h"
#include "shell_service.h"

namespace ormex {

void register_platform_services(CommandRegistry& registry, PlatformContext& context) {
  BuildSettings settings;
  if (context.settings) {
    settings = *context.settings;
  } else if (auto embedded = parse_build_settings(embedded_build_settings_json())) {
    settings = embedded.value();
  }
  auto state = std::make_shared<platform::PlatformState>(context.folders, settings, context.events, context.window_for);

  // In the order the start-up registers them: opener, OS information,
  // dialogs, shell, notifications, HTTP, file system; then paths and secrets.
  platform::register_opener_service(registry, state);
  platform::register_os_service(registry, state);
  platform::register_dialog_service(registry, state);
  platform::register_shell_service(registry, state);
  platform::register_notification_service(registry, state);
  context.window_closed = platform::register_http_service(registry, state, std::make_shared<platform::HttpEngine>());
  platform::register_fs_service(registry, state);
  platform::register_path_service(registry, state);
  // Takes the config folder from the state, not from the context: the state's constructor has
  // already resolved its symlinks.
  platform::register_secrets_service(
      registry, state,
      std::make_shared<platform::SecretsStore>(state->folders().config, platform::make_libsecret_keyring()));
}

}  // namespace ormex
