/*
 * Serves response bodies to WebKit as GInputStreams that take bytes from the HTTP engine as they
 * are read. issue() ties a random token to a transfer key; the page's load arrives in on_request,
 * which uses up the token and wraps the key in a stream. A read is answered from the buffered
 * piece if there is one; otherwise one piece is asked of the engine, stored in the stream's state
 * and handed out from there. Closing or cancelling a stream before its end cancels the transfer.
 */
#include "body_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <cstring>
#include <optional>

namespace ormex::platform {
namespace {

constexpr size_t kPiece = 1u << 20;

// Owned by one OrmexBodyStream and deleted in its finalize. Callbacks hold it as a bare pointer,
// so each must have run or been disconnected by then.
struct StreamState {
  std::shared_ptr<HttpEngine> engine;
  std::string key;
  std::mutex mutex;  // guards what follows: the engine answers on its own thread
  // The bytes from offset onward are still unread. A piece read to its end is cleared at once, so
  // a non-empty leftover means there is something to serve.
  std::string leftover;
  size_t offset = 0;
  bool eof = false;
  std::optional<std::string> error;
  GCancellable* watched = nullptr;
  gulong watch_id = 0;
};

}  // namespace
}  // namespace ormex::platform

// A GInputStream over the engine: GObject boilerplate in plain C style.
struct OrmexBodyStream {
  GInputStream parent;
  ormex::platform::StreamState* state;
};
struct OrmexBodyStreamClass {
  GInputStreamClass parent_class;
};
G_DEFINE_TYPE(OrmexBodyStream, ormex_body_stream, G_TYPE_INPUT_STREAM)

namespace ormex::platform {
namespace {

StreamState* state_of(GInputStream* stream) { return reinterpret_cast<OrmexBodyStream*>(stream)->state; }

// Hands out what is buffered: with the state's mutex held.
gssize serve(StreamState* st, void* buffer, gsize count) {
  size_t available = st->leftover.size() - st->offset;
  size_t n = std::min<size_t>(available, count);
  std::memcpy(buffer, st->leftover.data() + st->offset, n);
  st->offset += n;
  // A 1 MiB piece read 8192 bytes at a time moves offset on 128 times; the last read makes it
  // equal the size and empties the buffer, which lets the next read ask the engine again.
  if (st->offset == st->leftover.size()) {
    st->leftover.clear();
    st->offset = 0;
  }
  return static_cast<gssize>(n);
}

struct ReadJob {
  GTask* task;
  void* buffer;
  gsize count;
};

// On the task's own thread: the piece is stored; finish the read there, where
// cancellation is decided, so the caller's buffer is never written after it
// gave up on it.
gboolean complete_read(gpointer data) {
  auto* job = static_cast<ReadJob*>(data);
  GInputStream* stream = G_INPUT_STREAM(g_task_get_source_object(job->task));
  StreamState* st = state_of(stream);
  // When cancelled, this call has already answered the task with the error. The stored piece stays
  // in leftover, untouched.
  if (!g_task_return_error_if_cancelled(job->task)) {
    // Stays 0 when the engine reported the end, and a read of 0 bytes is how GIO marks the end of
    // a stream.
    gssize n = 0;
    std::optional<std::string> error;
    {
      std::lock_guard lock(st->mutex);
      if (!st->leftover.empty()) n = serve(st, job->buffer, job->count);
      else error = st->error;
    }
    // Outside the lock: returning may start the reader's next read at once.
    if (error) g_task_return_new_error(job->task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error->c_str());
    else g_task_return_int(job->task, n);
  }
  // The task holds a reference to the stream, so dropping it may finalize the stream and delete
  // st: neither may be used after this.
  g_object_unref(job->task);
  delete job;
  return G_SOURCE_REMOVE;
}

void on_cancelled(GCancellable*, gpointer data) {
  auto* st = static_cast<StreamState*>(data);
  // Runs on whichever thread cancels. It needs no lock, because engine and key are set once in
  // body_stream_new and not changed afterwards.
  st->engine->cancel(st->key);
}

void body_read_async(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                     GAsyncReadyCallback callback, gpointer user_data) {
  StreamState* st = state_of(stream);
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  // Connected once per stream, not once per read, or handlers would pile up on a cancellable that
  // is passed to every read. If it is already cancelled, the handler runs at once, inside the
  // connect call.
  if (cancellable && !st->watched) {
    st->watched = G_CANCELLABLE(g_object_ref(cancellable));
    st->watch_id = g_cancellable_connect(cancellable, G_CALLBACK(on_cancelled), st, nullptr);
  }
  bool answered = false;
  gssize n = 0;
  std::optional<std::string> error;
  {
    std::lock_guard lock(st->mutex);
    // What can be answered without the engine is answered here: buffered bytes first, then a
    // stored error, then 0 for the end. A read of zero bytes gets 0 in any state.
    if (count == 0 || !st->leftover.empty() || st->eof || st->error) {
      answered = true;
      if (!st->leftover.empty() || count == 0) n = serve(st, buffer, count);
      else error = st->error;
    }
  }
  if (answered) {
    if (error) g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error->c_str());
    else g_task_return_int(task, n);
    g_object_unref(task);
    return;
  }
  auto* job = new ReadJob{task, buffer, count};
  // Borrowed from the task, which stays alive until complete_read has run in this context.
  GMainContext* context = g_task_get_context(task);
  st->engine->read(st->key, kPiece, [st, job, context](Result<BodyPiece> piece) {
    {
      std::lock_guard lock(st->mutex);
      if (!piece) st->error = piece.error();
      else if (piece->done) st->eof = true;
      else {
        st->leftover = std::move(piece->bytes);
        st->offset = 0;
      }
    }
    GSource* source = g_idle_source_new();
    // From here the source carries the job: complete_read frees it and removes the source through
    // its return value. The context keeps its own reference to the source, so ours can go.
    g_source_set_callback(source, complete_read, job, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
  });
}

gssize body_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

// Blocking read, for callers that do not read asynchronously.
gssize body_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  StreamState* st = state_of(stream);
  {
    std::lock_guard lock(st->mutex);
    if (!st->leftover.empty() || count == 0) return serve(st, buffer, count);
    if (st->eof) return 0;
  }
  // The callback below writes to these locals by reference, which holds only because this function
  // does not return before got is set. Called on the thread that delivers the engine's answers, it
  // would wait for ever.
  std::mutex m;
  std::condition_variable cv;
  std::optional<Result<BodyPiece>> got;
  st->engine->read(st->key, kPiece, [&](Result<BodyPiece> piece) {
    std::lock_guard lock(m);
    got.emplace(std::move(piece));
    // Notified with m still held, so the waiting reader cannot return and destroy cv while this
    // call is using it.
    cv.notify_all();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return got.has_value(); });
  if (!*got) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", got->error().c_str());
    return -1;
  }
  std::lock_guard state_lock(st->mutex);
  if ((*got)->done) {
    st->eof = true;
    return 0;
  }
  st->leftover = std::move((*got)->bytes);
  st->offset = 0;
  return serve(st, buffer, count);
}

gboolean body_close(GInputStream* stream, GCancellable*, GError**) {
  StreamState* st = state_of(stream);
  bool ended;
  {
    std::lock_guard lock(st->mutex);
    // Once the end or an error is recorded there is nothing left to stop; otherwise the engine
    // would go on with a body nobody reads.
    ended = st->eof || st->error;
  }
  if (!ended) st->engine->cancel(st->key);
  return TRUE;
}

}  // namespace
}  // namespace ormex::platform

static void ormex_body_stream_finalize(GObject* object) {
  auto* self = reinterpret_cast<OrmexBodyStream*>(object);
  if (self->state) {
    if (self->state->watched) {
      // Must come before the delete: disconnecting also waits for a handler running on another
      // thread, so on_cancelled cannot meet a deleted state.
      g_cancellable_disconnect(self->state->watched, self->state->watch_id);
      g_object_unref(self->state->watched);
    }
    delete self->state;
  }
  G_OBJECT_CLASS(ormex_body_stream_parent_class)->finalize(object);
}

static void ormex_body_stream_class_init(OrmexBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ormex_body_stream_finalize;
  GInputStreamClass* input = G_INPUT_STREAM_CLASS(klass);
  input->read_fn = ormex::platform::body_read;
  input->read_async = ormex::platform::body_read_async;
  input->read_finish = ormex::platform::body_read_finish;
  input->close_fn = ormex::platform::body_close;
}

// The state is filled in by body_stream_new after construction, which is why finalize allows for
// null.
static void ormex_body_stream_init(OrmexBodyStream* self) { self->state = nullptr; }

namespace ormex::platform {

GInputStream* body_stream_new(std::shared_ptr<HttpEngine> engine, const std::string& key) {
  auto* stream = static_cast<OrmexBodyStream*>(g_object_new(ormex_body_stream_get_type(), nullptr));
  stream->state = new StreamState{};
  stream->state->engine = std::move(engine);
  stream->state->key = key;
  return G_INPUT_STREAM(stream);
}

BodyScheme::BodyScheme(std::shared_ptr<HttpEngine> engine, std::string origin)
    : engine_(std::move(engine)), origin_(std::move(origin)) {}

std::shared_ptr<BodyScheme> BodyScheme::install(WebKitWebContext* context, std::shared_ptr<HttpEngine> engine,
                                                std::string page_origin) {
  std::shared_ptr<BodyScheme> scheme(new BodyScheme(std::move(engine), std::move(page_origin)));
  // A heap copy of the shared pointer, owned by the registration and deleted by its destroy
  // notify. It keeps the scheme alive for on_request even if the caller drops the returned one.
  auto* keep = new std::shared_ptr<BodyScheme>(scheme);
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, keep,
                                         [](gpointer data) { delete static_cast<std::shared_ptr<BodyScheme>*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  return scheme;
}

std::string BodyScheme::issue(const std::string& key) {
  unsigned char raw[16];
  // 16 random bytes become 32 hex digits, 0xa7 adding "a7". If the generator fails, the address is
  // empty and no token is stored, so callers must check for "".
  if (RAND_bytes(raw, sizeof raw) != 1) return "";
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (unsigned char c : raw) {
    token += hex[c >> 4];
    token += hex[c & 15];
  }
  std::lock_guard lock(mutex_);
  tokens_[token] = key;
  return std::string(kScheme) + "://localhost/" + token;
}

std::string BodyScheme::take(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto it = tokens_.find(token);
  if (it == tokens_.end()) return "";
  std::string key = it->second;
  // Found and erased under one lock, so two loads of the same address cannot both get the key.
  tokens_.erase(it);
  return key;
}

void BodyScheme::on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& self = **static_cast<std::shared_ptr<BodyScheme>*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The path "/3f9c" gives the token "3f9c". A missing path gives an empty token, which issue()
  // never stores, so it ends in the error below.
  std::string token = path && path[0] == '/' ? path + 1 : "";
  std::string key = self.take(token);
  if (key.empty()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "This body was already read or never existed.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = body_stream_new(self.engine_, key);
  // -1 tells WebKit that the length is not known beforehand; the body ends when a read returns 0.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, -1);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", self.origin_.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes over the headers, so they are not freed here. The response and the stream
  // are different: WebKit takes its own references and ours are dropped below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace ormex::platform
