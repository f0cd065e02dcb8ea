/*
 * Reports a start-up failure on standard error first, then in a box that blocks until it is
 * closed.
 */
#include "fatal.h"

#include <gtk/gtk.h>

#include <iostream>

namespace ormex {

void report_fatal(const std::string& detail, bool show_box) {
  const std::string text = "error while building Ormex: " + detail;
  std::cerr << text << std::endl;
  if (!show_box || !gdk_display_get_default()) return;
  // The "%s" keeps a percent sign in the detail from being read as a format.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Ormex");
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace ormex
