/*
 * Builds the one state object that the desktop and core services share and registers them all with
 * it. The folders, settings and event sink in `context` are read during this call, so they must be
 * filled in beforehand.
 */
#include "platform_services.h"

#include "core_services.h"
#include "dialog_service.h"
#include "notification_service.h"
#include "opener_service.h"
#include "platform_state.h"

namespace ormex {

void register_platform_services(CommandRegistry& registry, PlatformContext& context) {
  auto state = std::make_shared<platform::PlatformState>(context.folders, platform::settings_or_embedded(context.settings),
                                                         context.events);
  platform::register_opener_service(registry, state);
  platform::register_dialog_service(registry, state, context.window_for);
  platform::register_notification_service(registry, state);
  // Until this assignment `window_closed` is empty unless the caller set it, and calling an empty
  // `std::function` throws.
  context.window_closed = platform::register_core_services(registry, state);
}

}  // namespace ormex
