#pragma once
// Native dialogs on the main thread, never blocking the main loop:
//   dialog.message {text, title?, kind?: "info"|"warning"|"error"} → null when closed
//   dialog.ask     {text, title?, kind?} → true for Yes, false for No or closed
//   dialog.open    {title?, filters?: [{name, extensions}], defaultPath?, multiple?}
//                  → path or null; with multiple: true, a list of paths or null
//   dialog.save    {title?, filters?, defaultPath?} → path or null
// Each is modal to the calling window. Every path the owner picks joins the file
// scope until the program ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "command_registry.h"
#include "platform_state.h"

namespace ormex::platform {

void register_dialog_service(CommandRegistry& registry, const StatePtr& state);

// For a web view's "script-dialog" signal: the page's alert() becomes a
// message box and confirm() a yes-or-no box of this service. Returns FALSE
// (WebKit's own dialog) for prompt() and the leave-page question.
gboolean show_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, GtkWindow* parent);

}  // namespace ormex::platform
