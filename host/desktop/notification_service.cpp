/*
 * Registers the notification calls and passes `notification.show` on to the desktop's notification
 * server over D-Bus. Both permission calls answer "granted" at once. Showing one checks the
 * arguments, gets a bus connection and starts an asynchronous call; the page's reply travels with
 * that call on the heap until `on_notified` answers it.
 */
#include "notification_service.h"

#include "json_args.h"

namespace ormex::platform {
namespace {

constexpr const char* kAppName = "Ormex";
constexpr const char* kDesktopEntry = "com.zandoro.ormex.desktop";

// GIO calls this once when the call ends, whether by answer, error or timeout. It owns the heap
// copy of the reply, so it answers once and then deletes it.
void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reply = static_cast<Reply*>(data);
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (answer) {
    g_variant_unref(answer);
    (*reply)(Json(nullptr));
  } else {
    std::string text = error && error->message ? error->message : "The notification was not shown.";
    if (error) g_error_free(error);
    (*reply)(fail("The notification was not shown: " + text));
  }
  delete reply;
}

}  // namespace

void register_notification_service(CommandRegistry& registry, const StatePtr&, BusGetter bus) {
  for (const char* name : {"notification.permission_state", "notification.request_permission"}) {
    registry.add(name, guarded(name, [](const CallContext&, const Json&, Reply reply) { reply(Json("granted")); }));
  }
  registry.add("notification.show", guarded("notification.show", [bus](const CallContext&, const Json& args, Reply reply) {
    auto title = text_arg(args, "title");
    if (!title) return reply(fail(title.error()));
    auto body = optional_text_arg(args, "body");
    if (!body) return reply(fail(body.error()));
    GDBusConnection* connection = nullptr;
    GError* error = nullptr;
    if (bus) {
      connection = bus();
      // `g_bus_get_sync` returns a reference the caller owns, so one is taken here as well; the
      // single unref at the end then fits both branches.
      if (connection) g_object_ref(connection);
    } else {
      connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    }
    if (!connection) {
      std::string text = error && error->message ? error->message : "no session bus";
      if (error) g_error_free(error);
      return reply(fail("The notification was not shown: " + text));
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
    // The 0 asks for a new notification rather than replacing one, the null stands for an empty
    // list of actions, and -1 leaves the display time to the server. `g_variant_new` copies the
    // texts and uses up the `hints` builder, so neither has to outlive this statement.
    GVariant* params = g_variant_new("(susssasa{sv}i)", kAppName, 0u, kDesktopEntry, title->c_str(),
                                     body.value().value_or("").c_str(), nullptr, &hints, -1);
    // Takes over the floating `params` and returns at once. The server has 10000 milliseconds to
    // answer before the call fails.
    g_dbus_connection_call(connection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify", params, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_notified, new Reply(std::move(reply)));
    g_object_unref(connection);
  }));
}

}  // namespace ormex::platform
