#pragma once
// Test support, registered only when the host runs under the WebDriver
// (--automation): "automation.snapshot" {label} → the window's visible page as
// base64 PNG. WebKit's own WebDriver screenshot waits for a compositing
// update that never comes with hardware acceleration off, so the end-to-end
// tests take their screenshots through this instead.
#include "command_registry.h"
#include "window_manager.h"

namespace ormex {

void register_automation_snapshot(CommandRegistry& registry, WindowManager& windows);

}  // namespace ormex
