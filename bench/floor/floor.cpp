// The floor program: a bare GTK 3 + WebKitGTK 4.1 window that moves data
// between a page and native code by the same mechanisms as the host (a
// script message with reply, a URI scheme for the page, events evaluated in
// the page) and does nothing else: no checks, no JSON library, no engine of
// its own. What the host's paths cost above this is the host's own cost.
//
//   bench_floor [--automation] <page script>
//
// The page floor://bench/ runs <page script>. With --automation the window
// is driven through WebKitWebDriver (browser name "Floor"), as the host's is
// in the benchmarks, so that both sides run alike. Without it, each line on
// standard input is the body of an async JavaScript function, run in the
// page; its result is printed as one line of JSON on standard output
// ({"error": text} when it throws). The page calls the program through
// window.webkit.messageHandlers.floor.postMessage({cmd, ...}):
//   {cmd: "empty"}              → null
//   {cmd: "text", path}         → the file's text, as a string
//   {cmd: "get", url}           → JSON text {"status": n, "body": base64}:
//                                 one request with a reused curl handle
//   {cmd: "open", url}          → a number: a transfer streaming into memory
//   {cmd: "read", id}           → the next piece of that body (about 1 MiB,
//                                 base64), waiting for it; null at the end
//   {cmd: "events", count}      → null, after `count` events dispatched to
//                                 the page as the host dispatches them
//   {cmd: "size", path}         → the file's size in bytes
//   {cmd: "piece", path, offset, length, raw}
//                               → those bytes of the file as base64; with
//                                 `raw`, as text (both ends moved forward to
//                                 the start of a UTF-8 character)
//   {cmd: "put", path, text, index, last}
//                               → null: piece 0 starts "<path>.tmp", each
//                                 piece is appended, the last one is flushed
//                                 and renamed over the path
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

WebKitWebView* g_view = nullptr;
std::string g_page_script;

// Runs `work` on the main loop (WebKit's objects live there).
void on_main(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<std::function<void()>*>(data);
        (*w)();
        delete w;
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), nullptr);
}

std::string text_property(JSCValue* message, const char* name) {
  JSCValue* v = jsc_value_object_get_property(message, name);
  char* s = jsc_value_to_string(v);
  std::string out = s ? s : "";
  g_free(s);
  g_object_unref(v);
  return out;
}

int int_property(JSCValue* message, const char* name) {
  JSCValue* v = jsc_value_object_get_property(message, name);
  int out = jsc_value_to_int32(v);
  g_object_unref(v);
  return out;
}

// A pending reply, answered once on the main thread.
struct Answer {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  Answer(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~Answer() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  void string(const std::string& s) {
    JSCValue* v = jsc_value_new_string(context, s.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  }
  void null() {
    JSCValue* v = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  }
};

size_t append_to(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Small requests: one thread with one curl handle, reused (and its connection).
class Getter {
 public:
  Getter() : thread_([this] { run(); }) {}
  void get(std::string url, std::shared_ptr<Answer> answer) {
    std::lock_guard lock(mutex_);
    jobs_.emplace_back(std::move(url), std::move(answer));
    cv_.notify_one();
  }

 private:
  void run() {
    CURL* easy = curl_easy_init();
    for (;;) {
      std::pair<std::string, std::shared_ptr<Answer>> job;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      std::string body;
      curl_easy_setopt(easy, CURLOPT_URL, job.first.c_str());
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_to);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
      CURLcode rc = curl_easy_perform(easy);
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(body.data()), body.size());
      std::string json = rc == CURLE_OK ? "{\"status\":" + std::to_string(status) + ",\"body\":\"" + b64 + "\"}"
                                        : "{\"error\":\"" + std::string(curl_easy_strerror(rc)) + "\"}";
      g_free(b64);
      on_main([json = std::move(json), answer = std::move(job.second)] { answer->string(json); });
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::pair<std::string, std::shared_ptr<Answer>>> jobs_;
  std::thread thread_;
};

// A body streaming into memory on a thread of its own, cut into pieces of
// base64 there, and read piece by piece.
struct Transfer {
  std::mutex mutex;
  std::string raw;                  // not yet a whole piece (transfer thread only)
  std::deque<std::string> pieces;   // base64, ready to give
  bool done = false;
  std::shared_ptr<Answer> waiting;  // main thread only
};

constexpr size_t kPiece = 1u << 20;
std::map<int, std::shared_ptr<Transfer>> g_transfers;
int g_next_id = 1;

// On the main thread: answers a waiting read if there is something to give.
void serve_read(int id) {
  auto it = g_transfers.find(id);
  if (it == g_transfers.end() || !it->second->waiting) return;
  auto& t = *it->second;
  std::string piece;
  {
    std::lock_guard lock(t.mutex);
    if (t.pieces.empty() && !t.done) return;
    if (!t.pieces.empty()) {
      piece = std::move(t.pieces.front());
      t.pieces.pop_front();
    }
  }
  auto answer = std::move(t.waiting);
  if (piece.empty()) {
    g_transfers.erase(it);
    answer->null();
    return;
  }
  answer->string(piece);
}

std::string base64(const std::string& bytes) {
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = b64;
  g_free(b64);
  return out;
}

struct StreamSink {
  int id;
  std::shared_ptr<Transfer> t;
  // Hands the raw bytes over as a piece of base64.
  void flush() {
    if (t->raw.empty()) return;
    std::string piece = base64(t->raw);
    t->raw.clear();
    bool was_empty;
    {
      std::lock_guard lock(t->mutex);
      was_empty = t->pieces.empty();
      t->pieces.push_back(std::move(piece));
    }
    if (was_empty) on_main([id = id] { serve_read(id); });
  }
};

size_t stream_write(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<StreamSink*>(user);
  sink->t->raw.append(data, size * count);
  if (sink->t->raw.size() >= kPiece) sink->flush();
  return size * count;
}

int open_transfer(const std::string& url) {
  int id = g_next_id++;
  auto t = std::make_shared<Transfer>();
  g_transfers[id] = t;
  std::thread([id, t, url] {
    StreamSink sink{id, t};
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, stream_write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    sink.flush();
    {
      std::lock_guard lock(t->mutex);
      t->done = true;
    }
    on_main([id] { serve_read(id); });
  }).detach();
  return id;
}

Getter* g_getter = nullptr;

std::string file_piece(const std::string& path, long offset, long length, bool raw) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes(static_cast<size_t>(length) + 8, '\0');
  ssize_t n = pread(fd, bytes.data(), bytes.size(), offset);
  close(fd);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  if (!raw) {
    bytes.resize(std::min(bytes.size(), static_cast<size_t>(length)));
    return base64(bytes);
  }
  auto continuation = [&](size_t i) { return i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; };
  size_t start = 0;
  while (offset > 0 && continuation(start)) ++start;
  size_t end = std::min(bytes.size(), static_cast<size_t>(length));
  while (continuation(end)) ++end;
  return bytes.substr(start, end - start);
}

int g_put_fd = -1;

void put_piece(const std::string& path, JSCValue* message) {
  JSCValue* v = jsc_value_object_get_property(message, "text");
  GBytes* bytes = jsc_value_to_string_as_bytes(v);
  g_object_unref(v);
  const std::string temp = path + ".tmp";
  if (int_property(message, "index") == 0) {
    if (g_put_fd >= 0) close(g_put_fd);
    g_put_fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  gsize length = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &length));
  while (length > 0) {
    ssize_t n = write(g_put_fd, data, length);
    if (n <= 0) break;
    data += n;
    length -= static_cast<gsize>(n);
  }
  g_bytes_unref(bytes);
  JSCValue* last = jsc_value_object_get_property(message, "last");
  if (jsc_value_to_boolean(last)) {
    fsync(g_put_fd);
    close(g_put_fd);
    g_put_fd = -1;
    rename(temp.c_str(), path.c_str());
  }
  g_object_unref(last);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  auto answer = std::make_shared<Answer>(reply, jsc_value_get_context(message));
  std::string cmd = text_property(message, "cmd");
  if (cmd == "empty") {
    answer->null();
  } else if (cmd == "text") {
    gchar* contents = nullptr;
    gsize length = 0;
    if (g_file_get_contents(text_property(message, "path").c_str(), &contents, &length, nullptr)) {
      answer->string(std::string(contents, length));
      g_free(contents);
    } else {
      webkit_script_message_reply_return_error_message(reply, "cannot read the file");
    }
  } else if (cmd == "get") {
    g_getter->get(text_property(message, "url"), answer);
  } else if (cmd == "open") {
    JSCValue* v = jsc_value_new_number(answer->context, open_transfer(text_property(message, "url")));
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  } else if (cmd == "read") {
    int id = int_property(message, "id");
    auto it = g_transfers.find(id);
    if (it == g_transfers.end()) {
      webkit_script_message_reply_return_error_message(reply, "no such transfer");
    } else {
      it->second->waiting = answer;
      serve_read(id);
    }
  } else if (cmd == "size") {
    struct stat st {};
    double size = stat(text_property(message, "path").c_str(), &st) == 0 ? static_cast<double>(st.st_size) : -1;
    JSCValue* v = jsc_value_new_number(answer->context, size);
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  } else if (cmd == "piece") {
    JSCValue* raw = jsc_value_object_get_property(message, "raw");
    answer->string(file_piece(text_property(message, "path"), int_property(message, "offset"),
                              int_property(message, "length"), jsc_value_to_boolean(raw)));
    g_object_unref(raw);
  } else if (cmd == "put") {
    put_piece(text_property(message, "path"), message);
    answer->null();
  } else if (cmd == "events") {
    int count = int_property(message, "count");
    const std::string script =
        "window.dispatchEvent(new CustomEvent('floor-event', {detail: {event: 'tick', payload: {n: 1}}}));";
    for (int i = 0; i < count; ++i) {
      webkit_web_view_evaluate_javascript(g_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
    answer->null();
  } else {
    webkit_script_message_reply_return_error_message(reply, "unknown command");
  }
  return TRUE;
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  std::string body = path == "/page.js"
                         ? g_page_script
                         : "<!doctype html><html><head><meta charset=\"utf-8\"><script src=\"floor://bench/page.js\">"
                           "</script></head><body></body></html>";
  const char* type = path == "/page.js" ? "text/javascript" : "text/html";
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), body.size()),
                                                             static_cast<gssize>(body.size()), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), type);
  g_object_unref(stream);
}

// One line of standard input: the body of an async function to run in the page.
gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  if (!line) return G_SOURCE_CONTINUE;
  webkit_web_view_call_async_javascript_function(
      g_view, line, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (!value) {
          gchar* quoted = g_strescape(error ? error->message : "failed", nullptr);
          printf("{\"error\":\"%s\"}\n", quoted);
          g_free(quoted);
          if (error) g_error_free(error);
        } else {
          gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          printf("%s\n", json ? json : "null");
          g_free(json);
          g_object_unref(value);
        }
        fflush(stdout);
      },
      nullptr);
  g_free(line);
  return G_SOURCE_CONTINUE;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Floor");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return g_view; }),
                   nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bool automation = false;
  const char* page = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--automation") automation = true;
    else page = argv[i];
  }
  if (!page) {
    fprintf(stderr, "usage: bench_floor [--automation] <page script>\n");
    return 2;
  }
  gchar* script = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(page, &script, &length, nullptr)) {
    fprintf(stderr, "bench_floor: cannot read %s\n", page);
    return 2;
  }
  g_page_script.assign(script, length);
  g_free(script);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  g_getter = new Getter();

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", serve_page, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                        "is-controlled-by-automation", automation, nullptr));
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Standard input is only read once the page has loaded, so every line finds it.
  g_signal_connect(g_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer automated) {
                     if (event != WEBKIT_LOAD_FINISHED || automated) return;
                     GIOChannel* in = g_io_channel_unix_new(0);
                     g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, nullptr);
                     printf("{\"ready\":true}\n");
                     fflush(stdout);
                   }),
                   GINT_TO_POINTER(automation));
  webkit_web_view_load_uri(g_view, "floor://bench/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
