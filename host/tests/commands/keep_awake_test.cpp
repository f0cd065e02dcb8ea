// Keeping the computer awake: the per-window rule with a recording
// inhibitor, and the logind inhibitor against a stand-in logind on a private
// D-Bus daemon.
#include "keep_awake.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "child_process.h"
#include "logind_inhibitor.h"
#include "test_support.h"

namespace ormex {
namespace {

// Kept by the test outside the inhibitor, because KeepAwake owns the inhibitor and destroys it
// while the test still needs the numbers. It must outlive the KeepAwake that uses it.
struct Counts {
  int acquired = 0, released = 0;
  bool available = true;
  bool held() const { return acquired > released; }
};

class RecordingInhibitor : public Inhibitor {
 public:
  explicit RecordingInhibitor(Counts& counts) : counts_(counts) {}
  bool acquire() override {
    // A failed attempt is not counted, so held() stays false and a release after it would show up
    // as one too many.
    if (!counts_.available) return false;
    ++counts_.acquired;
    return true;
  }
  void release() override { ++counts_.released; }

 private:
  Counts& counts_;
};

TEST(KeepAwake, HeldWhileAnyWindowAsks) {
  Counts counts;
  KeepAwake keep(std::make_unique<RecordingInhibitor>(counts));
  keep.set("main", true);
  // set only hands the wish to a worker; settle waits until that worker is idle. Without it the
  // counts could be read too early, and while the worker changes them.
  keep.settle();
  EXPECT_TRUE(counts.held());
  keep.set("company-a", true);
  keep.set("main", true);
  keep.settle();
  // A second window and a repeated request from "main" do not stack: one inhibitor serves them
  // all.
  EXPECT_EQ(counts.acquired, 1);
  // Another window turning its flag off does not end the state of "main"...
  keep.set("company-b", false);
  keep.set("company-a", false);
  keep.settle();
  EXPECT_TRUE(counts.held());
  // ...its own does.
  keep.set("main", false);
  keep.settle();
  EXPECT_FALSE(counts.held());
  EXPECT_EQ(counts.released, 1);
}

TEST(KeepAwake, ClosedWindowNoLongerHoldsTheComputerAwake) {
  Counts counts;
  KeepAwake keep(std::make_unique<RecordingInhibitor>(counts));
  keep.set("company-a", true);
  keep.settle();
  EXPECT_TRUE(counts.held());
  // Forgetting a window must work like its turning the flag off, since a closed window can no
  // longer do that itself.
  keep.forget("company-a");
  keep.settle();
  EXPECT_FALSE(counts.held());
}

TEST(KeepAwake, WithoutAnInhibitorNothingHappensAndLaterRequestsRetry) {
  Counts counts;
  counts.available = false;
  KeepAwake keep(std::make_unique<RecordingInhibitor>(counts));
  keep.set("main", true);
  keep.settle();
  EXPECT_FALSE(counts.held());
  keep.set("main", false);
  keep.settle();
  // Nothing was acquired, so switching off must not release anything.
  EXPECT_EQ(counts.released, 0);
  counts.available = true;  // safe: the worker is idle after settle()
  // A failed attempt is not remembered as final: the next request asks the inhibitor again.
  keep.set("main", true);
  keep.settle();
  EXPECT_TRUE(counts.held());
}

TEST(KeepAwake, ReleasedWhenDestroyed) {
  Counts counts;
  {
    KeepAwake keep(std::make_unique<RecordingInhibitor>(counts));
    keep.set("main", true);
    keep.settle();
  }
  // Read after the block has destroyed KeepAwake: the inhibitor still held then is released, and
  // exactly once.
  EXPECT_EQ(counts.acquired, 1);
  EXPECT_EQ(counts.released, 1);
}

TEST(KeepAwakeCommand, AnswersNullWhetherOrNotAnInhibitorExists) {
  // This goes through the shared instance and the machine's real inhibitor, which may be absent.
  // The answer is null in both cases, so a page cannot tell from it whether the computer is really
  // kept awake.
  EXPECT_EQ(*test::call("set_keep_awake", {{"on", true}}, "main"), Json(nullptr));
  EXPECT_EQ(*test::call("set_keep_awake", {{"on", false}}, "company-x"), Json(nullptr));
  EXPECT_EQ(*test::call("set_keep_awake", {{"on", false}}, "main"), Json(nullptr));
  host_window_closed("main");
  // Lets the shared worker finish, so that its work does not run on into later tests.
  KeepAwake::shared().settle();
  // The number 1 is not taken as true; the argument must be a JSON boolean.
  auto bad = test::call("set_keep_awake", {{"on", 1}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid args `on` for command `set_keep_awake`: expected a boolean");
}

// --- logind over D-Bus -------------------------------------------------------

// A private message bus for the test, stopped with it.
class PrivateBus {
 public:
  // Starts the daemon and reads the address it prints, byte by byte up to the line's end, so the
  // constructor returns once that line is in. If the daemon cannot be started the address stays
  // empty, which the tests check before they go on.
  PrivateBus() {
    SpawnSpec spec;
    spec.program = "/usr/bin/dbus-daemon";
    spec.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address"};
    spec.env = merged_environment({});
    auto child = spawn_child(spec);
    if (!child) return;
    daemon_ = std::move(child->process);
    // Both pipes stay open while the daemon runs: a write to a closed one
    // would end it.
    out_ = std::move(child->stdout_pipe);
    err_ = std::move(child->stderr_pipe);
    char c;
    while (::read(out_.get(), &c, 1) == 1 && c != '\n') address_.push_back(c);
  }
  ~PrivateBus() {
    // With --nofork the daemon runs until it is stopped, so the kill has to come before the wait.
    daemon_.kill_group();
    daemon_.wait();
  }
  const std::string& address() const { return address_; }

 private:
  ChildProcess daemon_;
  UniqueFd out_, err_;
  std::string address_;
};

// Answers Manager.Inhibit like logind: a descriptor whose closing ends the
// inhibitor. Keeps the other end to see when that happens.
class FakeLogind {
 public:
  // Does its D-Bus work on a thread of its own, because the inhibitor under test calls it from the
  // test's thread and waits for the reply. The constructor returns only when that thread has tried
  // to take the name, so owns_name and problem are settled by then and can be read without the
  // mutex.
  explicit FakeLogind(const std::string& address) : thread_([this, address] { run(address); }) {
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeLogind() {
    // Quitting lets run() leave its loop and clean up. The loop and context may be unreferenced
    // only after the join, as run() uses them to its last line.
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool owns_name() const { return owns_name_; }
  const std::string& problem() const { return problem_; }
  std::vector<std::string> last_args() {
    std::lock_guard lock(mutex_);
    return args_;
  }
  // True once the caller has let go of the inhibitor it got.
  bool released(int wait_ms) {
    std::lock_guard lock(mutex_);
    // No call has been answered yet, so there is no inhibitor that could have been let go.
    if (!kept_) return false;
    // Nothing is written to the pipe, so the read end wakes only when its last write end is
    // closed. poll reports that as POLLHUP without being asked for it; a wait of 0 just looks.
    pollfd p{kept_.get(), POLLIN, 0};
    return ::poll(&p, 1, wait_ms) == 1 && (p.revents & POLLHUP);
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<FakeLogind*>(self_ptr);
    if (g_strcmp0(method, "Inhibit") != 0) return;
    const gchar *what, *who, *why, *mode;
    // "&s" lends pointers into the parameters, so the texts are copied into args_ below instead of
    // being kept as pointers.
    g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    GUnixFDList* list = g_unix_fd_list_new_from_array(&fds[1], 1);  // takes the write end
    {
      std::lock_guard lock(self->mutex_);
      self->args_ = {what, who, why, mode};
      // Storing a new read end closes the one from an earlier call, so released() speaks of the
      // latest inhibitor only.
      self->kept_ = UniqueFd(fds[0]);
    }
    // The 0 in "(h)" is an index into the descriptor list, not a descriptor number. The call also
    // takes over the invocation, which must not be used afterwards.
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), list);
    // Gives up this side's hold on the write end, which closes once the reply is out. A copy left
    // open here would hide the caller's closing, and released() would not turn true.
    g_object_unref(list);
  }

  void run(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GDBus delivers an object's calls in the context that is the thread's default at
    // registration, so this must come before the object is registered; on_call then runs in the
    // loop below.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    // A connection made by address is private to this object, unlike the shared ones from
    // g_bus_get. The message bus flag makes it greet the daemon, without which it could not own a
    // name.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error) problem_ = error->message;
    g_clear_error(&error);
    guint registration = 0;
    if (bus) {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.login1.Manager'><method name='Inhibit'>"
          "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
          "<arg type='s' direction='in'/><arg type='h' direction='out'/></method></interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      // Registered before the name is requested, so whoever sees the name on the bus also finds
      // the object behind it.
      registration = g_dbus_connection_register_object(bus, "/org/freedesktop/login1", info->interfaces[0], &vtable,
                                                       this, nullptr, nullptr);
      g_dbus_node_info_unref(info);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
          nullptr, &error);
      if (error) problem_ = error->message;
      g_clear_error(&error);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        // The bus answers 1 when the caller has become the name's primary owner.
        owns_name_ = result == 1;
        g_variant_unref(reply);
      }
    }
    {
      // Reached on failure too, so the constructor does not wait for ever; the cause is then in
      // problem_.
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    if (bus) {
      if (registration) g_dbus_connection_unregister_object(bus, registration);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owns_name_ = false;
  std::string problem_;
  std::vector<std::string> args_;
  UniqueFd kept_;
  // Declared last because members are initialised in this order: the thread starts at once and
  // uses the mutex, the condition and the flags above.
  std::thread thread_;
};

TEST(LogindInhibitor, TakesAnIdleInhibitorAndLetsItGo) {
  PrivateBus bus;
  // Stops here because with an empty address every later failure would only look like a fault of
  // the inhibitor.
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeLogind logind(bus.address());
  ASSERT_TRUE(logind.owns_name()) << bus.address() << ": " << logind.problem();

  LogindInhibitor inhibitor(bus.address());
  ASSERT_TRUE(inhibitor.acquire());
  EXPECT_EQ(logind.last_args(), (std::vector<std::string>{"idle", "Ormex", "AI employees are working", "block"}));
  // The inhibitor lasts as long as its descriptor is open, so right after acquire the write end
  // must still be held.
  EXPECT_FALSE(logind.released(0));
  inhibitor.release();
  // The closing is seen through the pipe, possibly a little later, hence a wait of up to 5 seconds
  // that ends as soon as it happens.
  EXPECT_TRUE(logind.released(5000));
}

TEST(LogindInhibitor, NoLogindMeansNoInhibitor) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  EXPECT_FALSE(LogindInhibitor(bus.address()).acquire());  // a bus, but nobody owns the name
  // Here not even the connection succeeds. Both failures must come back as false, which KeepAwake
  // treats as no inhibitor.
  EXPECT_FALSE(LogindInhibitor("unix:path=/nonexistent/ormex-bus").acquire());
}

}  // namespace
}  // namespace ormex
