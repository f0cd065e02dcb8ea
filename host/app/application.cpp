/*
 * Takes a launch from its arguments to the exit status. run_application settles what can end the
 * process early (manifest, single instance, folders, display) and only then builds an Application,
 * whose run() makes the web context, the window manager and the bridge and enters the GTK loop.
 * The windows reach the bridge through callbacks set before that loop starts, and the bridge
 * reaches the services through the shared command registry. Signals, the WebDriver and a later
 * launch come in as callbacks on the same object, so it must outlive the loop.
 */
#include "application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <memory>

#include "app_folders_env.h"
#include "app_manifest.h"
#include "asset_table.h"
#include "automation_snapshot.h"
#include "bridge.h"
#include "bridge_services.h"
#include "deep_link.h"
#include "fatal.h"
#include "host_commands.h"
#include "main_thread.h"
#include "malloc_policy.h"
#include "platform_services.h"
#include "single_instance.h"
#include "startup_probe.h"
#include "web_context.h"
#include "window_manager.h"

namespace ormex {

// Only an exact "--automation" after the first position is taken out, so the program path stays at
// the front: {"ormex", "--automation", "x"} gives automation = true and args {"ormex", "x"}. A
// null entry becomes an empty string.
LaunchOptions parse_launch(int argc, char** argv) {
  LaunchOptions o;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (i > 0 && arg == "--automation") {
      o.automation = true;
      continue;
    }
    o.args.push_back(arg);
  }
  return o;
}

namespace {

// Gives "" when getcwd fails, which includes a path that does not fit in 4096 bytes with its
// closing NUL.
std::string current_folder() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return "";
  // Cuts the buffer at the first NUL: "/home" leaves 5 characters instead of 4096.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// Callbacks keep a plain pointer to this object, so it must stay at one address from run() until
// its destruction.
class Application {
 public:
  Application(AppManifest manifest, AppFolders folders, bool automation, std::unique_ptr<SingleInstance> instance,
              AssetTable assets)
      : manifest_(std::move(manifest)),
        folders_(std::move(folders)),
        automation_(automation),
        instance_(std::move(instance)),
        assets_(assets) {}

  ~Application() {
    // The bridge looks windows up through the manager, so it goes first. Without these resets both
    // would be destroyed after this body, when the context and the application have already been
    // released.
    bridge_.reset();
    windows_.reset();
    if (context_) g_object_unref(context_);
    if (app_) g_object_unref(app_);
  }

  int run(const std::string& program) {
    auto context = create_web_context(folders_, manifest_, assets_, automation_);
    if (!context) {
      report_fatal(context.error(), !automation_);
      return 1;
    }
    context_ = *context;
    // Checked before any window exists, so that a build without its start page ends with a message
    // and status 1.
    if (!assets_.find("/index.html")) {
      report_fatal("the embedded front end has no index.html", !automation_);
      return 1;
    }

    // GTK's own uniqueness is off because SingleInstance has already decided which process goes
    // on.
    app_ = gtk_application_new(manifest_.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
    // The icon installed into the theme under the identifier (make install).
    gtk_window_set_default_icon_name(manifest_.identifier.c_str());
    windows_ = std::make_unique<WindowManager>(app_, context_, manifest_, automation_);
    // The registry is still empty here; handlers are looked up at each call, so the services can
    // be added afterwards.
    bridge_ = std::make_unique<Bridge>(registry_, *windows_, manifest_);
    // Runs for a window's content manager, and must be set before the first window is created. The
    // probe setting is read once, here, and kept in the callback.
    windows_->set_content_setup([this, probe = startup_probe_enabled()](const AppWindow& w,
                                                                         WebKitUserContentManager* content) {
      bridge_->attach(w, content);
      if (probe) install_startup_probe(content);
    });
    windows_->set_on_created([this](const AppWindow& w) {
      bridge_->emit_all(kWindowCreatedEvent, Json{{"label", w.label}});
    });
    // A closed window's unfinished requests stop, and its keep-awake request lapses.
    windows_->set_on_closed([this](const AppWindow& w) {
      // The hook is an optional function, hence the test before the call.
      if (platform_context_.window_closed) platform_context_.window_closed(w.label);
      host_window_closed(w.label);
    });

    // Needs the bridge and the window manager, since both are dereferenced while the services are
    // registered.
    register_services();

    if (automation_) {
      g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                       static_cast<Application*>(self)->open_main_window();
                     }),
                     this);
    if (instance_ && instance_->is_primary()) {
      auto served = instance_->serve([this](LaunchMessage m) { on_second_launch(m); });
      if (!served) std::cerr << "ormex: " << served.error() << "\n";
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      // GLib calls this from the main loop, not inside the signal handler, so quitting here is an
      // ordinary call. The source is kept, so a repeated signal is handled the same way.
      g_unix_signal_add(sig, +[](gpointer app) -> gboolean {
        g_application_quit(G_APPLICATION(app));
        return G_SOURCE_CONTINUE;
      }, app_);
    }

    // A named object lives until run() returns; an unnamed one would be gone at the end of this
    // line.
    const FreePagesGiveBack give_back;
    // GTK gets the program path alone, so it never tries to parse the launch's other arguments as
    // its own options.
    char* argv0[] = {const_cast<char*>(program.c_str()), nullptr};
    const int status = g_application_run(G_APPLICATION(app_), 1, argv0);
    // The exit event: every local server still registered is told to stop.
    stop_all_servers();
    // Quitting after a failed main window does not by itself make the loop's status nonzero, so
    // the flag decides.
    return failed_ ? 1 : status;
  }

 private:
  // One place for every service the pages can call, in start-up order:
  // the deep-link service (the single instance is already settled), the
  // platform services, the bridge's own services, then the host commands.
  void register_services() {
    register_deep_link_service(registry_, deep_link_);
    platform_context_.folders = folders_;
    platform_context_.settings = &manifest_.build_settings;
    platform_context_.events = bridge_.get();
    // The label is looked up at each use, so a closed window gives null instead of a stale
    // pointer. The test of windows_ covers a call made once the destructor has reset it.
    platform_context_.window_for = [this](const std::string& label) -> GtkWindow* {
      AppWindow* w = windows_ ? windows_->find(label) : nullptr;
      return w ? GTK_WINDOW(w->window) : nullptr;
    };
    register_platform_services(registry_, platform_context_);
    register_app_info_service(registry_, manifest_);
    register_window_service(registry_, *windows_);
    register_event_service(registry_, *bridge_);
    register_host_commands(registry_);
    if (automation_) register_automation_snapshot(registry_, *windows_);
  }

  // Reached from "activate" and from the WebDriver, whichever comes first; the later caller gets
  // the same window. The lookup relies on the manifest's first window being labelled "main".
  AppWindow* open_main_window() {
    if (AppWindow* main = windows_->find("main")) return main;
    if (main_opened_) return nullptr;  // closed once: the program is ending
    const WindowSpec& spec = manifest_.windows.front();
    auto created = windows_->create(WindowOptions{spec.label, spec.url, spec.title, spec.width, spec.height,
                                                  spec.min_width, spec.min_height});
    if (!created) {
      report_fatal(created.error(), !automation_);
      failed_ = true;
      g_application_quit(G_APPLICATION(app_));
      return nullptr;
    }
    // Set only after success, so it tells a window that was closed from one that never opened.
    main_opened_ = true;
    return *created;
  }

  void on_second_launch(const LaunchMessage& message) {
    if (auto link = deep_link_from_args(message.args, manifest_.deep_link_schemes)) {
      // Stored before the event goes out, so the state already holds the new link when a page
      // hears of it. The payload is an array of one link.
      deep_link_.current = *link;
      bridge_->emit_all(kDeepLinkEvent, Json::array({*link}));
    }
    // Focus failures (the window is closing) are of no consequence.
    (void)windows_->focus("main");
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Application*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->manifest_.product_name.c_str());
    webkit_application_info_set_version(info, 1, 1, 2);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
  }

  // The driver's first browsing context is the window "main"; later ones are
  // extra windows on the start page.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<Application*>(data);
    // The flag belongs to the application, not to a session, and is never reset. With the main
    // window open, three requests give "main", "automation-1" and "automation-2".
    if (!self->main_handed_to_driver_) {
      self->main_handed_to_driver_ = true;
      if (AppWindow* main = self->windows_->find("main")) return main->view;
      if (!self->main_opened_) {
        if (AppWindow* main = self->open_main_window()) return main->view;
      }
    }
    const WindowSpec& spec = self->manifest_.windows.front();
    // The counter rises before the window is created, so a failed attempt uses up its number and
    // no label is given twice.
    auto created = self->windows_->create(WindowOptions{"automation-" + std::to_string(++self->driver_windows_),
                                                        spec.url, spec.title, spec.width, spec.height, spec.min_width,
                                                        spec.min_height});
    return created ? (*created)->view : nullptr;
  }

  // The platform services' settings point into this member, so it must not be moved or replaced
  // while they can be called.
  AppManifest manifest_;
  AppFolders folders_;
  bool automation_;
  std::unique_ptr<SingleInstance> instance_;
  AssetTable assets_;
  CommandRegistry registry_;
  PlatformContext platform_context_;
  DeepLinkState deep_link_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<WindowManager> windows_;
  std::unique_ptr<Bridge> bridge_;
  bool main_opened_ = false;
  bool main_handed_to_driver_ = false;
  int driver_windows_ = 0;
  bool failed_ = false;
};

}  // namespace

// Returns 1 when start-up fails and 0 when a running instance took the launch over; otherwise the
// status comes from Application::run.
int run_application(int argc, char** argv, AssetTable assets) {
  set_malloc_policy();
  // Must run on the thread that will run the GTK loop: the bridge asks on_main_thread() whether to
  // answer directly or to post.
  mark_main_thread();
  // Writes to a closed pipe or socket report EPIPE instead of ending the program.
  ::signal(SIGPIPE, SIG_IGN);
  const LaunchOptions launch = parse_launch(argc, argv);

  auto manifest = build_app_manifest();
  if (!manifest) {
    // GTK is not initialised yet. The && skips the attempt under automation, and otherwise the
    // flag is true only if a display could be opened.
    report_fatal(manifest.error(), !launch.automation && gtk_init_check(nullptr, nullptr));
    return 1;
  }

  // Single instance first: a second launch hands over and ends before any
  // window or web process exists.
  std::unique_ptr<SingleInstance> instance;
  auto folder = instance_folder(manifest->identifier, process_env());
  if (folder) {
    auto acquired = SingleInstance::acquire(*folder);
    if (acquired) instance = std::move(acquired.value());
    else folder = fail(acquired.error());
  }
  // In every mode, automation included: two processes must never write the
  // same files (tests that want two instances give each its own folders).
  if (!folder) {
    report_fatal(folder.error(), !launch.automation && gtk_init_check(nullptr, nullptr));
    return 1;
  }
  if (!instance->is_primary()) {
    auto sent = SingleInstance::forward(*folder, LaunchMessage{launch.args, current_folder()});
    if (!sent) {
      std::cerr << "ormex: Ormex is already running, but it did not take this launch: " << sent.error() << "\n";
      return 1;
    }
    return 0;
  }

  auto folders = app_folders_from_env(manifest->identifier, process_env());
  if (!folders) {
    report_fatal(folders.error(), !launch.automation && gtk_init_check(nullptr, nullptr));
    return 1;
  }
  // The window class (X11) and application id (Wayland) match the desktop entry.
  g_set_prgname(manifest->identifier.c_str());
  g_set_application_name(manifest->product_name.c_str());
  // GTK takes the X11 window class from the program name while it initialises, so the names are
  // set before this call.
  if (!gtk_init_check(nullptr, nullptr)) {
    report_fatal("cannot open the display (is DISPLAY set?)", false);
    return 1;
  }
  // The instance moves in with the rest, so it is held until the application is destroyed, after
  // the loop has ended.
  Application app(std::move(manifest.value()), std::move(folders.value()), launch.automation, std::move(instance),
                  assets);
  return app.run(launch.args.front());
}

}  // namespace ormex
