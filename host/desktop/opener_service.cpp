/*
 * Opens an address in the desktop's default program for it. The handler reads the address, puts it
 * to the capability set and only then starts an asynchronous launch, whose result `on_launched`
 * turns into the page's reply.
 */
#include "opener_service.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "json_args.h"

namespace ormex::platform {
namespace {

// Owns the heap copy of the reply made when the launch began: it answers once, then deletes it.
void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  auto* reply = static_cast<Reply*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*reply)(Json(nullptr));
  } else {
    std::string text = error && error->message ? error->message : "no program opens this address";
    if (error) g_error_free(error);
    (*reply)(fail("Couldn't open the address: " + text));
  }
  delete reply;
}

}  // namespace

void register_opener_service(CommandRegistry& registry, const StatePtr&) {
  registry.add("opener.open_url", guarded("opener.open_url", [](const CallContext&, const Json& args, Reply reply) {
    auto url = text_arg(args, "url");
    if (!url) return reply(fail(url.error()));
    // Must stay ahead of the launch, since the desktop would start a handler for whatever scheme
    // it knows.
    if (!CapabilitySet::opener_allows(url.value())) return reply(fail(CapabilitySet::opener_refusal(url.value())));
    GAppLaunchContext* launch = nullptr;
    // Without a display `launch` stays null, which GIO accepts as no launch context.
    if (GdkDisplay* display = gdk_display_get_default()) {
      launch = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
    }
    g_app_info_launch_default_for_uri_async(url->c_str(), launch, nullptr, on_launched, new Reply(std::move(reply)));
    if (launch) g_object_unref(launch);
  }));
}

}  // namespace ormex::platform
