#include "logind_inhibitor.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <memory>

namespace ormex {
namespace {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GVariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

// A bus call that nobody answers must not hold the request forever.
constexpr int kCallTimeoutMs = 5000;

}  // namespace

bool LogindInhibitor::acquire() {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(
      address_.empty()
          ? g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error)
          : g_dbus_connection_new_for_address_sync(
                address_.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error));
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // "idle" keeps the computer from sleeping when left alone, like the
  // system-required state elsewhere; "sleep" would also refuse the owner's own
  // suspend and a closed lid.
  GUnixFDList* out_fds = nullptr;
  std::unique_ptr<GVariant, GVariantUnref> reply(g_dbus_connection_call_with_unix_fd_list_sync(
      bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
      g_variant_new("(ssss)", "idle", "Ormex", "AI employees are working", "block"), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &out_fds, nullptr, &error));
  GObjectPtr<GUnixFDList> fds(out_fds);
  if (!reply || !fds) {
    g_clear_error(&error);
    return false;
  }
  gint32 index = -1;
  g_variant_get(reply.get(), "(h)", &index);
  const int fd = g_unix_fd_list_get(fds.get(), index, &error);  // a close-on-exec duplicate
  if (fd < 0) {
    g_clear_error(&error);
    return false;
  }
  fd_ = UniqueFd(fd);
  return true;
}

}  // namespace ormex
