/*
 * Prints a monotonic timestamp when a page fires DOMContentLoaded: an injected script posts to a
 * WebKit message handler, and the signal callback writes the line.
 */
#include "startup_probe.h"

#include <cstdio>
#include <cstring>

namespace ormex {

bool startup_probe_enabled() {
  const char* v = g_getenv("ORMEX_STARTUP_PROBE");
  // Only the exact text "1" switches the probe on; "true" or "01" does not.
  return v && std::strcmp(v, "1") == 0;
}

void install_startup_probe(WebKitUserContentManager* content) {
  WebKitUserScript* script = webkit_user_script_new(
      "document.addEventListener('DOMContentLoaded', () => "
      "window.webkit.messageHandlers.ormexStartupProbe.postMessage(1), {once: true});",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::ormexStartupProbe",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) {
                     std::printf("ormex-probe first-script %lld\n", static_cast<long long>(g_get_monotonic_time()));
                     // Standard output into a pipe is block-buffered, so without the flush the
                     // reader would get the line late.
                     std::fflush(stdout);
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "ormexStartupProbe");
}

}  // namespace ormex
