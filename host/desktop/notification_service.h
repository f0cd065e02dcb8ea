#pragma once
// Desktop notifications through the freedesktop notification service on the
// session bus:
//   notification.permission_state   → "granted" (the desktop asks no permission)
//   notification.request_permission → "granted"
//   notification.show {title, body?} → null once the notification server took it;
//                                       fails with the bus's text when none answers
#include <functional>

#include <gio/gio.h>

#include "command_registry.h"
#include "platform_state.h"

namespace ormex::platform {

// The bus to talk to; null means the session bus (tests pass a private one).
using BusGetter = std::function<GDBusConnection*()>;

void register_notification_service(CommandRegistry& registry, const StatePtr& state, BusGetter bus = nullptr);

}  // namespace ormex::platform
