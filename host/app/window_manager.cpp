/*
 * Creates GTK windows with one web view each and keeps them in a map by id, with labels for lookup
 * from outside. create() checks the request, builds the view and window, and connects the signals
 * that keep the view on the application's pages. However a window ends, its "destroy" signal leads
 * to forget(), the one place that erases an entry and reports the closing. AppWindow pointers
 * handed out are therefore valid only until that signal.
 */
#include "window_manager.h"

#include <algorithm>

#include "dialog_service.h"
#include "navigation.h"

namespace ormex {
namespace {

// What the "destroy" handler needs to find its window. It carries the id, not an AppWindow
// pointer, so a late signal for an entry already gone is harmless to look up.
struct ViewLink {
  WindowManager* manager;
  std::uint64_t id;
};

// Only the application's own pages are shown. A click on a web, mail or phone
// link opens it with the desktop's default handler instead; every other
// address is refused.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  const auto* manifest = static_cast<const AppManifest*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's default
  }
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(request);
  const bool own = is_app_address(uri, manifest->app_scheme, manifest->app_host) || uri == "about:blank";
  // An own address that asks for a new window does not pass here. It is ignored below and not
  // opened outside either, so target=_blank on an own page does nothing.
  if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // The user gesture is required so that a page's script cannot start outside programs by itself.
  if (!own && opens_outside(uri) && webkit_navigation_action_is_user_gesture(action)) {
    // For a view that is not inside a window GTK returns the topmost widget, which may be the view
    // itself, hence the GTK_IS_WINDOW test.
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri.c_str(),
                           GDK_CURRENT_TIME, nullptr);
  }
  return TRUE;
}

std::string resolve_app_url(const AppManifest& manifest, const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  return manifest.app_url(url);
}

}  // namespace

bool is_valid_window_label(const std::string& label) {
  if (label.empty() || label.size() > 128) return false;
  // g_ascii_isalnum ignores the locale, so bytes of non-ASCII letters are refused. The length
  // limit above counts bytes.
  return std::all_of(label.begin(), label.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '_' || c == '/' || c == ':';
  });
}

WindowManager::WindowManager(GtkApplication* app, WebKitWebContext* context, const AppManifest& manifest,
                             bool automation)
    : app_(app), context_(context), manifest_(manifest), automation_(automation), settings_(webkit_settings_new()) {
  // One settings object is shared by the views of all windows, so changing it affects every one of
  // them.
  webkit_settings_set_javascript_can_open_windows_automatically(settings_, FALSE);
  webkit_settings_set_enable_developer_extras(settings_, FALSE);
  if (automation_) {
    // Tests run under Xvfb: software rendering saves memory and start-up time.
    webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

WindowManager::~WindowManager() {
  // Windows still open at exit (the loop was told to quit) go with the manager,
  // so no GTK callback can reach it afterwards.
  on_created_ = nullptr;
  on_closed_ = nullptr;
  // all() returns a copy of the list, which this loop needs: each destroy runs forget() and erases
  // from windows_. The hooks were cleared first, so they are not called during teardown.
  for (AppWindow* w : all()) gtk_widget_destroy(w->window);
  g_object_unref(settings_);
}

// Label, duplicate and address are checked before any GTK object exists, so a refused request
// leaves nothing to undo.
Result<AppWindow*> WindowManager::create(const WindowOptions& o) {
  if (!is_valid_window_label(o.label)) {
    return fail("invalid window label \"" + o.label + "\": use 1 to 128 letters, digits, '-', '_', '/' or ':'");
  }
  if (find(o.label)) return fail("a window labelled \"" + o.label + "\" already exists");
  const std::string url = resolve_app_url(manifest_, o.url);
  if (!is_app_address(url, manifest_.app_scheme, manifest_.app_host)) {
    return fail("a window can only show the application's own pages, not \"" + o.url + "\"");
  }

  auto owned = std::make_unique<AppWindow>();
  AppWindow* w = owned.get();
  w->id = next_id_++;
  w->label = o.label;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Only id and label are filled in at this point; window and view are still null for the setup
  // function.
  if (content_setup_) content_setup_(*w, content);
  // The context, content manager and automation flag can be set only while the view is being
  // constructed, hence g_object_new with properties.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                         "settings", settings_, "is-controlled-by-automation", automation_, nullptr));
  g_object_unref(content);

  w->window = gtk_application_window_new(app_);
  gtk_window_set_title(GTK_WINDOW(w->window), o.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), o.width, o.height);
  // One positive minimum is enough to set the hints; the other one then stays as given.
  if (o.min_width > 0 || o.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = o.min_width;
    hints.min_height = o.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  // The cast only fits the pointer into gpointer; the handler reads it as const again. The
  // manifest must outlive the views.
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<AppManifest*>(&manifest_));
  // window.open() and target=_blank never make a second web view: refused above.
  g_signal_connect(w->view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  // The page's alert() and confirm() become the host's own message boxes.
  g_signal_connect(w->view, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) -> gboolean {
                     GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
                     return platform::show_script_dialog(view, dialog, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
                   }),
                   nullptr);
  // The page (or the automation driver) asked to close: close the window.
  g_signal_connect(w->view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                     GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
                     // Destroying skips the "delete-event" that WindowManager::close() goes
                     // through, and leads straight to forget().
                     if (GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
                   }),
                   nullptr);
  // The signal connection owns the link: the cleanup function below deletes it when the handler is
  // disconnected, which GTK does as the window goes away.
  auto* link = new ViewLink{this, w->id};
  g_signal_connect_data(
      w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* l = static_cast<ViewLink*>(data);
        l->manager->forget(l->id);
      }),
      link, [](gpointer data, GClosure*) { delete static_cast<ViewLink*>(data); }, static_cast<GConnectFlags>(0));

  // Stored before loading and showing, so the hook and any lookup find the window. The move leaves
  // w valid, as the AppWindow itself stays where it is.
  windows_[w->id] = std::move(owned);
  webkit_web_view_load_uri(w->view, url.c_str());
  gtk_widget_show_all(w->window);
  gtk_window_present(GTK_WINDOW(w->window));
  if (on_created_) on_created_(*w);
  return w;
}

void WindowManager::forget(std::uint64_t id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  // Taken out of the map before the hook runs, so the hook no longer finds the window and may
  // create one with the same label. The AppWindow is freed on return.
  std::unique_ptr<AppWindow> gone = std::move(it->second);
  windows_.erase(it);
  if (on_closed_) on_closed_(*gone);
}

// create() refuses duplicate labels, so the first match is the only one.
AppWindow* WindowManager::find(const std::string& label) {
  for (auto& [id, w] : windows_) {
    if (w->label == label) return w.get();
  }
  return nullptr;
}

AppWindow* WindowManager::find_by_id(std::uint64_t id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<AppWindow*> WindowManager::all() {
  std::vector<AppWindow*> out;
  for (auto& [id, w] : windows_) out.push_back(w.get());
  return out;
}

namespace {
// Turns a missing label into an error text, shared by the operations below.
Result<AppWindow*> existing(WindowManager& m, const std::string& label) {
  if (AppWindow* w = m.find(label)) return w;
  return fail("no window labelled \"" + label + "\"");
}
}  // namespace

// Presenting also raises the window and asks for the focus, whereas show() just makes it visible
// and restores it if minimised.
Status WindowManager::focus(const std::string& label) {
  auto w = existing(*this, label);
  if (!w) return fail(w.error());
  gtk_widget_show((*w)->window);
  gtk_window_present(GTK_WINDOW((*w)->window));
  return ok_status();
}

Status WindowManager::show(const std::string& label) {
  auto w = existing(*this, label);
  if (!w) return fail(w.error());
  gtk_widget_show((*w)->window);
  gtk_window_deiconify(GTK_WINDOW((*w)->window));
  return ok_status();
}

Status WindowManager::close(const std::string& label) {
  auto w = existing(*this, label);
  if (!w) return fail(w.error());
  // Acts like the user's close button, so success means the close was requested. The window can
  // still be found until its "destroy" signal arrives.
  gtk_window_close(GTK_WINDOW((*w)->window));
  return ok_status();
}

Status WindowManager::set_title(const std::string& label, const std::string& title) {
  auto w = existing(*this, label);
  if (!w) return fail(w.error());
  gtk_window_set_title(GTK_WINDOW((*w)->window), title.c_str());
  return ok_status();
}

Json WindowManager::describe(const AppWindow& w) const {
  // GTK returns null for a window without a title, which must not become a JSON string.
  const char* title = gtk_window_get_title(GTK_WINDOW(w.window));
  return Json{{"label", w.label},
              {"title", title ? title : ""},
              {"visible", static_cast<bool>(gtk_widget_get_visible(w.window))},
              {"focused", static_cast<bool>(gtk_window_is_active(GTK_WINDOW(w.window)))}};
}

}  // namespace ormex
