// The baseline of the start-up benchmark: a bare WebKitGTK window of the same
// size as Ormex's main window, built from the same toolkit, loading an empty
// page, with the same start-up probe (ORMEX_STARTUP_PROBE=1) as the host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "startup_probe.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (ormex::startup_probe_enabled()) ormex::install_startup_probe(content);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><head><title></title></head><body></body></html>",
                            "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
