// Dialogs under a real X server (Xvfb), notifications to a notification
// server on a private session bus, and the opener through the desktop's
// default handler. Dialog and opener cases run in a child process with an
// environment of their own (display, XDG folders), as the host would.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "dialog_service.h"
#include "notification_service.h"
#include "opener_service.h"
#include "platform_services.h"
#include "platform_state.h"
#include "test_support.h"

namespace ormex {
namespace {

using namespace std::chrono_literals;

// Runs one DISABLED_ case of this file in a child process and expects it to pass.
void run_child(const std::string& filter, std::vector<std::string> prefix,
               std::map<std::string, std::optional<std::string>> env = {}) {
  // The prefix goes in front, so a wrapper such as xvfb-run starts the test binary as its own
  // command; with an empty prefix the binary is run directly.
  std::vector<std::string> argv = std::move(prefix);
  argv.insert(argv.end(), {test::self_path(), "--gtest_filter=" + filter, "--gtest_also_run_disabled_tests"});
  int status = 0;
  std::string out = test::run_capture(argv, &status, std::move(env));
  // WEXITSTATUS means something only after WIFEXITED, hence the order. A failed ASSERT leaves
  // run_child alone and not its caller, so a test should do nothing after it that relies on
  // success.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // A filter that matches nothing, or a case that skips itself, also exits with 0. Asking for
  // exactly one passed test in the output catches a renamed or skipped child case.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// Runs the default main context on the calling thread until ready() is true or the time is up.
// Running out of time is not reported, so callers check their condition again afterwards. A
// predicate that returns false throughout turns this into a fixed stretch of main loop time.
void pump_until(const std::function<bool()>& ready, int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ready() && std::chrono::steady_clock::now() < deadline) {
    // FALSE makes an iteration return at once when nothing is pending, so control comes back to
    // the deadline check instead of blocking in GLib.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    // The pause leaves the processor to other threads and processes, such as the X server or a
    // launched handler, while there is nothing to dispatch.
    std::this_thread::sleep_for(5ms);
  }
}

// Waits up to ten seconds for a visible toplevel of the GType that T::type() names, and gives
// nullptr if none appears. T is only a tag: the pointer really refers to a GTK widget, so it must
// go through GTK's cast macros and must not be used as a T.
template <class T>
T* find_toplevel() {
  T* found = nullptr;
  pump_until([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, G_TYPE_FROM_CLASS(g_type_class_peek_static(T::type())))) {
        // A dialog that exists but is not shown does not count. The loop does not stop at a match,
        // so with several visible dialogs of one type the last in the list wins; the cases here
        // close one before they look for the next.
        if (gtk_widget_get_visible(GTK_WIDGET(l->data))) found = static_cast<T*>(l->data);
      }
    }
    // The list belongs to the caller, the windows in it do not, so only the list itself is freed.
    g_list_free(all);
    return found != nullptr;
  });
  return found;
}

// Tag for find_toplevel. The GType macro is a function call at run time and cannot be a template
// argument itself, so a static method carries it.
struct MessageDialogType {
  static GType type() { return GTK_TYPE_MESSAGE_DIALOG; }
};
struct ChooserDialogType {
  static GType type() { return GTK_TYPE_FILE_CHOOSER_DIALOG; }
};

// A pending call whose reply the test collects later.
struct Pending {
  // Empty while the call is under way. Once set it may hold a value or an error, so being answered
  // is not the same as having succeeded.
  std::optional<Result<Json>> answer;
};

// Calls the registered handler directly and returns without waiting, which leaves the test free to
// act on the dialog meanwhile. The callback shares ownership of the Pending, so a late reply still
// has a place to go after the test has dropped its pointer. The name must be registered, since the
// lookup result is dereferenced unchecked.
std::shared_ptr<Pending> start(const CommandRegistry& registry, const std::string& name, const Json& args) {
  auto p = std::make_shared<Pending>();
  (*registry.find(name))(test::main_window(), args, [p](Result<Json> r) { p->answer.emplace(std::move(r)); });
  return p;
}

// Pumps the main loop until the reply is in. A dialog that does not answer becomes the failure "no
// answer" after ten seconds instead of a hang. The reply is copied out, so the Pending keeps it.
Result<Json> finish(const std::shared_ptr<Pending>& p) {
  pump_until([&] { return p->answer.has_value(); });
  if (!p->answer) return fail("no answer");
  return *p->answer;
}

// Presses the accept button, as the owner would: the chooser checks the
// choice before it answers.
void accept(void* dialog) {
  // GTK gives null when the dialog has no button for this response. The ASSERT then ends only
  // accept(); the caller goes on and sees the missing reply through finish().
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_NE(button, nullptr);
  gtk_widget_activate(button);
}

// The DISABLED_ prefix keeps this out of a normal run; Dialogs.WorkUnderARealXServer starts it
// where a display exists. The steps share one registry, so paths picked in an earlier step stay in
// scope for the later ones.
TEST(DialogChild, DISABLED_ShowsDialogsAndAddsPickedPathsToTheScope) {
  // gtk_init_check returns false without a display, where gtk_init would end the process before a
  // readable failure could be printed.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  test::TempDir root;
  GtkWidget* main = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(main);
  CommandRegistry registry;
  PlatformContext ctx;
  ctx.folders = test::folders_under(root.path());
  // Only the label "main" maps to a window. The message box's transient parent, checked below,
  // shows that the dialogs take their parent from here.
  ctx.window_for = [main](const std::string& label) { return label == "main" ? GTK_WINDOW(main) : nullptr; };
  register_platform_services(registry, ctx);

  // A message box: modal to the window, answered null once closed.
  auto msg = start(registry, "dialog.message", {{"text", "Saved ✓"}, {"title", "Export"}, {"kind", "warning"}});
  // The tag type and GtkMessageDialog are unrelated in C++, so only reinterpret_cast converts
  // between them; the GType check in find_toplevel is what makes the result valid.
  auto* box = reinterpret_cast<GtkMessageDialog*>(find_toplevel<MessageDialogType>());
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Export");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box)), GTK_WINDOW(main));
  EXPECT_FALSE(msg->answer.has_value()) << "the call waits for the owner";
  // Emits the response without a click. The call must answer from that signal, which finish() then
  // waits for.
  gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  EXPECT_EQ(finish(msg).value(), Json(nullptr));

  // Yes, then a box closed without an answer: no.
  auto yes = start(registry, "dialog.ask", {{"text", "Delete the company?"}});
  auto* ask = find_toplevel<MessageDialogType>();
  ASSERT_NE(ask, nullptr);
  // No title was passed this time, so this checks the default one.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ask)), "Ormex");
  gtk_dialog_response(GTK_DIALOG(ask), GTK_RESPONSE_YES);
  EXPECT_EQ(finish(yes).value(), Json(true));
  auto closed = start(registry, "dialog.ask", {{"text", "Again?"}});
  auto* ask2 = find_toplevel<MessageDialogType>();
  ASSERT_NE(ask2, nullptr);
  // Destroying the box takes the path of a dialog that goes away without a chosen response. The
  // call still has to answer, otherwise finish() would run into its time limit.
  gtk_widget_destroy(GTK_WIDGET(ask2));
  EXPECT_EQ(finish(closed).value(), Json(false));

  // Save: the picked path outside every scope becomes writable, its neighbours do not.
  std::string exchange = root / "exchange";
  mkdir(exchange.c_str(), 0700);
  auto save = start(registry, "dialog.save",
                    {{"title", "Export skills"}, {"defaultPath", exchange + "/skills.json"},
                     {"filters", Json::array({{{"name", "JSON"}, {"extensions", {"json"}}}})}});
  auto* chooser = find_toplevel<ChooserDialogType>();
  ASSERT_NE(chooser, nullptr);
  // The predicate is never true, so this is 300 ms of main loop time. The chooser loads its folder
  // in the background, and the name and folder read next are settled only after that.
  pump_until([] { return false; }, 300);
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(name, "skills.json");
  // The getter may return null, and building a std::string from null is undefined, so an empty
  // text takes its place and fails the comparison cleanly.
  EXPECT_EQ(std::string(folder ? folder : ""), exchange);
  // Both getters hand over newly allocated strings, which the caller frees.
  g_free(name);
  g_free(folder);
  accept(chooser);
  auto picked = finish(save);
  ASSERT_TRUE(picked.ok()) << picked.error();
  EXPECT_EQ(picked.value(), exchange + "/skills.json");
  // The file does not exist yet: the permission belongs to the chosen path, not to a file found
  // there.
  EXPECT_TRUE(test::call(registry, "fs.write_text", {{"path", exchange + "/skills.json"}, {"text", "[]"}}).ok());
  EXPECT_FALSE(test::call(registry, "fs.write_text", {{"path", exchange + "/other.json"}, {"text", "[]"}}).ok());

  // Open: an existing file becomes readable.
  test::write_file(exchange + "/import.json", "{\"skills\":[]}");
  auto open = start(registry, "dialog.open", {{"defaultPath", exchange + "/import.json"}});
  auto* opener = find_toplevel<ChooserDialogType>();
  ASSERT_NE(opener, nullptr);
  // The selection takes effect once the folder has loaded, so the loop runs for another 200 ms
  // before the button is pressed. Accepting earlier could find nothing selected.
  gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(opener), (exchange + "/import.json").c_str());
  pump_until([] { return false; }, 200);
  accept(opener);
  EXPECT_EQ(finish(open).value(), exchange + "/import.json");
  EXPECT_EQ(test::call(registry, "fs.read_text", {{"path", exchange + "/import.json"}}).value(), "{\"skills\":[]}");

  // Several files: the list of every chosen path, each readable afterwards.
  std::string several_dir = exchange + "/several";
  mkdir(several_dir.c_str(), 0700);
  test::write_file(several_dir + "/a.md", "A");
  test::write_file(several_dir + "/b.md", "B");
  auto several = start(registry, "dialog.open", {{"multiple", true}, {"defaultPath", several_dir}});
  auto* multi = find_toplevel<ChooserDialogType>();
  ASSERT_NE(multi, nullptr);
  GtkFileChooser* multi_fc = GTK_FILE_CHOOSER(multi);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(multi_fc));
  // The folder loads in the background: select until the chooser holds both.
  pump_until([&] {
    // Selecting covers only the files listed so far, so it is repeated on each pass of pump_until
    // until the chooser reports both.
    gtk_file_chooser_select_all(multi_fc);
    GSList* chosen = gtk_file_chooser_get_filenames(multi_fc);
    guint n = g_slist_length(chosen);
    // The list and its strings both belong to the caller, so both are freed on each pass.
    g_slist_free_full(chosen, g_free);
    return n == 2;
  });
  accept(multi);
  auto both = finish(several);
  ASSERT_TRUE(both.ok()) << both.error();
  ASSERT_TRUE(both.value().is_array()) << both.value().dump();
  auto paths = both.value().get<std::vector<std::string>>();
  // The order in which the chooser lists its selection is not part of what is tested, so the paths
  // are sorted before the comparison.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{several_dir + "/a.md", several_dir + "/b.md"}));
  EXPECT_EQ(test::call(registry, "fs.read_text", {{"path", several_dir + "/a.md"}}).value(), "A");
  EXPECT_EQ(test::call(registry, "fs.read_text", {{"path", several_dir + "/b.md"}}).value(), "B");

  // A multiple option that is not true or false is refused before any dialog shows.
  auto wrong = test::call(registry, "dialog.open", {{"multiple", "yes"}});
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "invalid argument \"multiple\": expected true or false");

  // Cancelled: null, and nothing joins the scope.
  auto cancelled = start(registry, "dialog.open", {});
  // The empty braces above make a null Json, so this dialog also shows that the command works
  // without any options.
  auto* third = find_toplevel<ChooserDialogType>();
  ASSERT_NE(third, nullptr);
  gtk_dialog_response(GTK_DIALOG(third), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(finish(cancelled).value(), Json(nullptr));
  gtk_widget_destroy(main);
}

TEST(Dialogs, WorkUnderARealXServer) {
  // xvfb-run -a picks a free display number, and -s passes the screen size and the ban on TCP to
  // the server. GTK_USE_PORTAL=0 keeps the chooser inside the child, where find_toplevel can see
  // it; the other variables keep out the accessibility bridge and the stored desktop settings.
  run_child("DialogChild.*", {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -nolisten tcp"},
            {{"GTK_USE_PORTAL", "0"}, {"NO_AT_BRIDGE", "1"}, {"GSETTINGS_BACKEND", "memory"}});
}

// Needs the variable that Opener.HandsAddressesToTheDesktopsDefaultHandler sets, and fails at the
// first assertion without it. The handler is another process, so the file named by that variable
// is the only way to see what it received.
TEST(OpenerChild, DISABLED_OpensThroughTheDefaultHandler) {
  const char* record = std::getenv("ORMEX_OPENER_RECORD");
  ASSERT_NE(record, nullptr);
  test::TempDir root;
  CommandRegistry registry;
  PlatformContext ctx;
  ctx.folders = test::folders_under(root.path());
  register_platform_services(registry, ctx);
  for (const char* url : {"https://example.com/docs?a=1&b=2", "mailto:owner@example.com"}) {
    auto r = test::call(registry, "opener.open_url", {{"url", url}});
    ASSERT_TRUE(r.ok()) << url << ": " << r.error();
  }
  auto refused = test::call(registry, "opener.open_url", {{"url", "file:///etc/passwd"}});
  ASSERT_FALSE(refused.ok());
  // Finding the text at position 0 makes this a test for how the message starts; the rest of the
  // wording stays free.
  EXPECT_EQ(refused.error().rfind("Not allowed: only mailto:", 0), 0u);
  // The opener may answer before the launched handler has written its line, so the record is
  // polled rather than read once.
  pump_until([&] { return test::read_file(record).find("mailto:") != std::string::npos; });
  std::string seen = test::read_file(record);
  EXPECT_NE(seen.find("https://example.com/docs?a=1&b=2\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("mailto:owner@example.com\n"), std::string::npos) << seen;
  // The refused address must not have reached the handler either; the error reply alone would not
  // show that.
  EXPECT_EQ(seen.find("file:"), std::string::npos);
}

TEST(Opener, HandsAddressesToTheDesktopsDefaultHandler) {
  test::TempDir dir;
  std::string apps = dir / "data/applications";
  ASSERT_EQ(std::system(("mkdir -p '" + apps + "' '" + dir.path() + "/config'").c_str()), 0);
  std::string script = dir / "browser.sh";
  std::string record = dir / "opened.txt";
  // Creates the record up front, so the child can read it before the handler has run.
  test::write_file(record, "");
  // The script appends its first argument as a line of its own. The child looks for the address
  // together with the line end, so a cut or extended address would not match, and the & in the
  // query must arrive without a shell splitting it.
  test::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
  // The Exec line of the desktop entry starts the script by its path, which needs the execute bit.
  chmod(script.c_str(), 0755);
  test::write_file(apps + "/fake-browser.desktop",
                   "[Desktop Entry]\nType=Application\nName=Fake browser\nExec=" + script +
                       " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n");
  test::write_file(dir / "config/mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n"
                   "x-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/mailto=fake-browser.desktop\n");
  // With the data and config folders pointing into the temporary folder, and the system data
  // folders at a place that was not created, the fake browser is the handler to be found. No
  // prefix is given, because opening an address here needs no display.
  run_child("OpenerChild.*", {},
            {{"XDG_DATA_HOME", dir / "data"},
             {"XDG_CONFIG_HOME", dir / "config"},
             {"XDG_DATA_DIRS", dir / "none"},
             {"XDG_CURRENT_DESKTOP", std::nullopt},
             {"DISPLAY", std::nullopt},
             {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
             {"GIO_USE_VFS", "local"},
             {"ORMEX_OPENER_RECORD", record}});
}

// A notification server on a private bus, recording what it is sent.
class NotificationServer {
 public:
  // Connects, registers the object and only then asks for the well-known name, so a client that
  // can see the name also finds the object. Calls are dispatched through the main context of the
  // constructing thread, so a notification arrives only while that context runs.
  explicit NotificationServer(const std::string& address) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) throw std::runtime_error(error->message);
    // GDBus checks incoming arguments against this description and refuses a mismatch itself, so
    // on_call may unpack its parameters without testing their types.
    static const char* xml =
        "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
        "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
        "</method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // Passes this as bare user data, so the object must stay at its address for as long as the
    // connection can deliver calls. The registration keeps its own reference to the interface
    // description, which is why the node can be released right after.
    g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* r = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName",
                                              g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (r) g_variant_unref(r);
  }
  ~NotificationServer() {
    // Closing ends the connection and with it the ownership of the name; dropping the reference
    // alone would not close it if something else still held one.
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  std::vector<Json> seen;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationServer*>(data);
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    gint32 expire;
    GVariantIter* actions;
    GVariant* hints;
    // The &s formats lend pointers into params, while the iterator and the hints dictionary are
    // handed over and must be released below.
    g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &expire);
    // Stays null when the hint is absent or not a string. A found value points into hints, so it
    // is copied into the record before hints is released.
    const gchar* entry = nullptr;
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    self->seen.push_back(Json{{"app", app}, {"summary", summary}, {"body", body}, {"entry", entry ? entry : ""}});
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    // The caller waits for a reply, so each notification is answered, with the same fixed number.
    // This call also takes over the invocation, which must not be used afterwards.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  }
  GDBusConnection* connection_;
};

// A session bus of the test's own that starts no services.
class PrivateBus {
 public:
  // Writes a configuration without service folders, so a call to a name nobody owns fails instead
  // of starting a program. With --fork the first process ends while the daemon runs on, which lets
  // run_capture return with the printed address and process id.
  PrivateBus() {
    std::string config = dir_ / "bus.conf";
    test::write_file(config,
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:tmpdir=" +
                         dir_.path() +
                         "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                         "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    std::string out = test::run_capture(
        {"dbus-daemon", "--config-file=" + config, "--fork", "--print-address=1", "--print-pid=1"});
    // The address comes on the first line and the process id on the second:
    // "unix:path=/tmp/b\n4711\n" gives that path and 4711. With no output, find gives npos, npos +
    // 1 wraps to 0, and the results are an empty address, which the test checks for, and a pid of
    // 0.
    auto nl = out.find('\n');
    address_ = out.substr(0, nl);
    pid_ = std::atoi(out.substr(nl + 1).c_str());
  }
  ~PrivateBus() {
    // A pid of 0 would send the signal to the test's own process group, so only a real process id
    // is used.
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

  // Opens a new connection on each call, which the caller closes and releases, or returns null on
  // failure. GLib's shared session connection is left alone.
  GDBusConnection* connect() const {
    return g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }

 private:
  // Holds the configuration and the socket. Members are destroyed after the destructor body, so
  // the daemon has been signalled before this folder goes.
  test::TempDir dir_;
  std::string address_;
  int pid_ = 0;
};

TEST(Notifications, ReachTheNotificationServerOfTheBus) {
  // Declared first and so destroyed last: the server further down closes its connection while the
  // daemon is still running.
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  test::TempDir root;
  auto state = std::make_shared<platform::PlatformState>(test::folders_under(root.path()), BuildSettings{}, nullptr, nullptr);
  GDBusConnection* client = bus.connect();
  ASSERT_NE(client, nullptr);
  CommandRegistry registry;
  // The service gets the connection from this function and does not open one itself, so client has
  // to stay open until the last call of the test.
  platform::register_notification_service(registry, state, [client] { return client; });

  // Nobody serves notifications yet: a clear failure.
  auto none = test::call(registry, "notification.show", {{"title", "Task done"}});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().rfind("The notification was not shown: ", 0), 0u) << none.error();

  // Created only now, so that the call above met a bus on which nobody owned the name. From here
  // on the same client connection must succeed.
  NotificationServer server(bus.address());
  EXPECT_EQ(test::call(registry, "notification.permission_state", Json::object()).value(), "granted");
  EXPECT_EQ(test::call(registry, "notification.request_permission", Json::object()).value(), "granted");
  ASSERT_TRUE(test::call(registry, "notification.show", {{"title", "Task done"}, {"body", "ABC-12 is ready ✓"}}).ok());
  ASSERT_TRUE(test::call(registry, "notification.show", {{"title", "No body"}}).ok());
  pump_until([&] { return server.seen.size() == 2; });
  // Stops here when a notification is missing, since the lines below index into the list.
  ASSERT_EQ(server.seen.size(), 2u);
  EXPECT_EQ(server.seen[0], (Json{{"app", "Ormex"}, {"summary", "Task done"}, {"body", "ABC-12 is ready ✓"},
                                  {"entry", "com.zandoro.ormex.desktop"}}));
  EXPECT_EQ(server.seen[1]["body"], "");
  EXPECT_FALSE(test::call(registry, "notification.show", {{"body", "no title"}}).ok());
  g_dbus_connection_close_sync(client, nullptr, nullptr);
  g_object_unref(client);
}

}  // namespace
}  // namespace ormex
