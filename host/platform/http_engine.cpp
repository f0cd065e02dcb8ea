/*
 * Runs HTTP requests through one libcurl multi handle that a single engine thread drives. Other
 * threads only reserve a key, prepare a handle, drain a buffered body or queue a command; run()
 * takes the queue, lets libcurl work, ends finished transfers and sends heads that are due. Each
 * Transfer is shared by the key map, the queue and the thread, with its own mutex for buffer and
 * callbacks. A body that is read too slowly pauses its transfer until read() or send_head() has
 * drained it to the low-water mark. Callbacks are moved out under a lock and called after it is
 * released.
 */
#include "http_engine.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <deque>

namespace ormex::platform {

using Clock = std::chrono::steady_clock;

// One request from reservation to last read. libcurl holds raw pointers into it (the error buffer,
// the callback data), so it must outlive its time in the multi handle; run() keeps a shared_ptr
// for that.
struct HttpEngine::Transfer {
  std::string key;
  HttpEngine* engine = nullptr;
  HttpRequest request;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  bool in_multi = false;  // engine thread only

  std::mutex mutex;  // guards everything below
  HttpHead head;
  // Set before on_head is called, on success and failure alike, so that the head callback is
  // answered at most once.
  bool head_sent = false;
  bool head_due = false;  // the body began: the head goes out after this round of work
  // The final answer's head has been read whole: from then on a failure is
  // the body's, and the head is delivered before it.
  bool final_head_read = false;
  std::function<void(Result<HttpHead>)> on_head;
  std::deque<std::string> pieces;
  // The sum of the sizes in `pieces`; every change to the one must change the other, as pausing
  // and resuming go by this number.
  size_t buffered = 0;
  bool paused = false;
  // A resume command is queued and not yet handled; it keeps several quick reads from queueing one
  // each.
  bool resume_posted = false;
  bool finished = false;
  bool cancelled = false;
  std::optional<std::string> error;
  // The one read that found nothing to take. It is stored only while `buffered` is 0, so the next
  // bytes to arrive go straight to it.
  std::function<void(Result<BodyPiece>)> waiting;
  size_t waiting_max = 0;
  Clock::time_point last_read = Clock::now();

  // The handle goes first, because libcurl does not copy the header list and the handle still
  // refers to it.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (header_list) curl_slist_free_all(header_list);
  }

  // With `mutex` held.
  BodyPiece take(size_t max) {
    // Gives up to `max` bytes, at least one if any are there, joining small pieces and splitting a
    // large one. With "abcd" and "efgh" queued and max 6, "abcd" is taken whole, then "ef"; "gh"
    // stays in front and `buffered` falls from 8 to 2.
    BodyPiece piece;
    max = std::max<size_t>(max, 1);
    while (!pieces.empty() && piece.bytes.size() < max) {
      std::string& front = pieces.front();
      size_t want = max - piece.bytes.size();
      if (front.size() <= want) {
        // The first piece is moved, not copied, which is the usual case when a reader asks for
        // more than one network chunk.
        if (piece.bytes.empty()) piece.bytes = std::move(front);
        else piece.bytes += front;
        pieces.pop_front();
      } else {
        piece.bytes.append(front, 0, want);
        front.erase(0, want);
      }
    }
    buffered -= piece.bytes.size();
    return piece;
  }
};

// Work for the engine thread. A multi handle and the easy handles in it must not be used from two
// threads at once, so other threads post one of these instead of calling libcurl on a running
// transfer.
struct HttpEngine::Command {
  enum Kind { add, cancel, resume } kind;
  std::shared_ptr<Transfer> transfer;
};

namespace {

std::string trim(std::string s) {
  auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

// An RFC 9110 token: what a header name or a method may be made of.
bool is_token(const std::string& name) {
  if (name.empty()) return false;
  static const std::string extra = "!#$%&'*+-.^_`|~";
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || extra.find(static_cast<char>(c)) != std::string::npos;
  });
}

// A CR or LF would end the header line and begin another one; a zero byte would cut the line short
// where it is passed on as a C string.
bool valid_header_value(const std::string& value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// libcurl calls this once per header line, on the engine thread, with bytes that are not
// zero-terminated. Any return value other than the full length makes it abort the transfer, so
// ignored lines return `len` too.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpEngine::Transfer*>(user);
  size_t len = size * count;
  std::string line(data, len);
  std::lock_guard lock(t->mutex);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer begins (after a redirect or an interim 1xx): start afresh.
    t->head.headers.clear();
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found" after the first blank, then status 404 and
    // text "Not Found". "HTTP/2 200" has no second blank: the status is 200 and the text stays
    // empty.
    std::string rest = trim(line);
    auto sp = rest.find(' ');
    if (sp != std::string::npos) {
      rest = rest.substr(sp + 1);
      auto sp2 = rest.find(' ');
      t->head.status = std::strtol(rest.substr(0, sp2).c_str(), nullptr, 10);
      t->head.status_text = sp2 == std::string::npos ? "" : trim(rest.substr(sp2 + 1));
    }
    return len;
  }
  if (line == "\r\n" || line == "\n") {
    // The end of a head. An interim answer (1xx) or a redirect that libcurl
    // follows is not the final one.
    bool follows = t->head.status >= 300 && t->head.status < 400 &&
                   std::any_of(t->head.headers.begin(), t->head.headers.end(),
                               [](const auto& h) { return lower(h.first) == "location"; });
    // A 302 with a Location header is passed over, as another head will follow; a 304 without one
    // is final.
    if (t->head.status >= 200 && !follows) t->final_head_read = true;
    return len;
  }
  // A line that starts with a blank continues the header before it: "text/html;" followed by "
  // charset=utf-8" becomes "text/html; charset=utf-8".
  if ((line[0] == ' ' || line[0] == '\t') && !t->head.headers.empty()) {
    t->head.headers.back().second += " " + trim(line);
    return len;
  }
  auto colon = line.find(':');
  if (colon != std::string::npos && colon > 0) {
    // Only the first colon splits, so a value such as "10:30" stays whole. Repeated names stay
    // separate entries in the order they came.
    t->head.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return len;
}

// With the transfer's mutex held: the head to send now.
HttpHead head_now(HttpEngine::Transfer* t) {
  // Asks the easy handle for the final address and status, so the handle must still belong to the
  // transfer; finish() gives it back only after the head is out. Marking the head sent here also
  // starts the idle clock for the body.
  HttpHead head = t->head;
  char* url = nullptr;
  if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) head.url = url;
  long code = 0;
  if (curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code > 0) head.status = code;
  t->head_sent = true;
  t->last_read = Clock::now();
  return head;
}

}  // namespace

// The write callback needs the engine's limits and its command queue.
struct WriteBridge {
  static size_t on_write(char* data, size_t size, size_t count, void* user);
};

// Runs inside libcurl's calls on the engine thread. It either accepts the whole chunk or pauses; a
// waiting reader is answered after the lock is released, since its callback may well call read()
// again.
size_t WriteBridge::on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpEngine::Transfer*>(user);
  size_t len = size * count;
  std::function<void(Result<BodyPiece>)> piece_cb;
  BodyPiece piece;
  size_t result = len;
  {
    std::lock_guard lock(t->mutex);
    // A count short of `len` makes libcurl end the transfer with a write error.
    if (t->cancelled) return 0;
    // The head leaves once this round of transfers is done, with whatever of
    // the body has come by then (a small answer travels whole with its head).
    t->head_due = true;
    // The mark is tested before the chunk is added, so the buffer can pass it by up to one chunk.
    // A chunk refused with PAUSE is not stored: libcurl keeps it and delivers it again once the
    // transfer is resumed.
    if (t->buffered >= t->engine->limits().high_water) {
      t->paused = true;
      result = CURL_WRITEFUNC_PAUSE;
    } else {
      t->pieces.emplace_back(data, len);
      t->buffered += len;
      if (t->waiting) {
        piece = t->take(t->waiting_max);
        piece_cb = std::move(t->waiting);
        t->waiting = nullptr;
      }
    }
  }
  if (piece_cb) piece_cb(std::move(piece));
  return result;
}

// The global setup must happen once per process and before any handle is made, however many
// engines there are. The thread starts last, because run() uses multi_ at once.
HttpEngine::HttpEngine(HttpLimits limits) : limits_(limits) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { run(); });
}

// The thread must be joined before the multi handle is cleaned up: run() still uses it, and takes
// its active transfers out of it on the way down.
HttpEngine::~HttpEngine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
  for (CURL* easy : spare_handles_) curl_easy_cleanup(easy);
}

void HttpEngine::post(Command command) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }
  // The wakeup ends the thread's poll early. One sent while no poll is running makes the next poll
  // return at once, so a command queued just after the queue was emptied does not wait out the
  // timeout.
  curl_multi_wakeup(multi_);
}

void HttpEngine::start(const std::string& key, HttpRequest request, std::function<void(Result<HttpHead>)> on_head) {
  if (auto reservation = reserve(key, std::move(on_head))) launch(reservation, std::move(request));
}

// Claims the key before the request is ready, so that a cancel can already find it. If the key is
// taken, on_head gets the failure and the result is null; on_head is moved only when the key was
// free, so it is still callable there.
HttpEngine::Reservation HttpEngine::reserve(const std::string& key, std::function<void(Result<HttpHead>)> on_head) {
  auto t = std::make_shared<Transfer>();
  t->key = key;
  t->engine = this;
  {
    std::lock_guard lock(mutex_);
    if (!transfers_.count(key)) {
      t->on_head = std::move(on_head);
      transfers_[key] = t;
      return t;
    }
  }
  on_head(fail("A request with this id is already running."));
  return nullptr;
}

// Ends a reservation that never reached the engine thread. If a cancel has already answered
// on_head, it does nothing; otherwise the key is free again before the caller hears.
void HttpEngine::fail_launch(const std::shared_ptr<Transfer>& t, const std::string& why) {
  std::function<void(Result<HttpHead>)> head_cb;
  {
    std::lock_guard lock(t->mutex);
    if (t->head_sent) return;
    t->head_sent = true;
    t->cancelled = true;
    head_cb = std::move(t->on_head);
  }
  forget(t);
  if (head_cb) head_cb(fail(why));
}

// Compares the transfer as well as the key: after a cancel the same key may belong to a newer
// transfer, which must stay.
void HttpEngine::forget(const std::shared_ptr<Transfer>& t) {
  std::lock_guard lock(mutex_);
  auto it = transfers_.find(t->key);
  if (it != transfers_.end() && it->second == t) transfers_.erase(it);
}

// Second half of a start, on the caller's thread. Everything is checked and set before the add
// command is posted; one bad header refuses the whole request.
void HttpEngine::launch(const Reservation& t, HttpRequest request) {
  // Blanks, CR or LF in a method would let the caller write request lines of its own.
  if (!request.method.empty() && !is_token(request.method)) {
    return fail_launch(t, "The method \"" + request.method + "\" is not a valid HTTP method.");
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name) || !valid_header_value(value)) {
      return fail_launch(t, "The header \"" + name + "\" is not a valid HTTP header.");
    }
  }
  // A cancel may come at any time from another thread: the handle is given
  // to the transfer under the transfer's lock, and not at all once the
  // request is cancelled. It is taken before that lock (the engine's lock is
  // never taken under a transfer's).
  void* easy = take_handle();
  if (!easy) return fail_launch(t, "Couldn't start the request.");
  {
    std::unique_lock lock(t->mutex);
    if (t->cancelled || t->head_sent) {
      lock.unlock();
      // The handle has not been touched yet, so it goes back without a reset.
      give_back_handle(easy);
      return;
    }
    t->request = std::move(request);
    t->easy = easy;
  }
  // No lock is needed for the setup: until the add is handled the engine thread leaves this handle
  // alone, and a cancel in between only marks the transfer.
  CURL* e = t->easy;
  const HttpRequest& r = t->request;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  // Without this, libcurl may use signals for name lookup timeouts, which does not work in a
  // program with several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  // A proxy's answer to CONNECT is no head of the answer.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBridge::on_write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Ormex/1.1.2");
  if (!r.proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXY, r.proxy.c_str());
  if (!r.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, r.ca_file.c_str());

  std::string method = r.method.empty() ? "GET" : r.method;
  std::string upper = method;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  bool has_content_type = false;
  for (const auto& [name, value] : r.headers) {
    std::string l = lower(name);
    // Decoding is libcurl's job, as a browser's; a page cannot choose it.
    if (l == "accept-encoding" || l == "content-length" || l == "host" || l == "transfer-encoding") continue;
    if (l == "content-type") has_content_type = true;
    // "X-Tag;" is libcurl's form for a header sent with no value; "X-Tag:" would remove the header
    // instead.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t->header_list = curl_slist_append(t->header_list, line.c_str());
  }
  if (upper == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (upper == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    // Changes only the method word. A DELETE without a body skips the block below and is sent with
    // no body, while a POST without one sends a body of length 0.
    if (upper != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, upper.c_str());
    const std::string& body = r.body ? *r.body : std::string();
    if (r.body || upper == "POST") {
      // COPYPOSTFIELDS: the request's body is gone by the time the worker sends it,
      // so libcurl must keep its own copy (POSTFIELDS would only keep a pointer).
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      // The size must be set before this call, as libcurl copies that many bytes here; without it
      // the copy would stop at the first zero byte.
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.data());
      // No form type the caller did not ask for, and no 100-continue round trip.
      if (!has_content_type) t->header_list = curl_slist_append(t->header_list, "Content-Type:");
      t->header_list = curl_slist_append(t->header_list, "Expect:");
    }
  }
  // Set once the list is complete. libcurl keeps only the pointer, so the list lives until the
  // transfer is destroyed.
  if (t->header_list) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);

  // From here on the handle belongs to the engine thread.
  post(Command{Command::add, t});
}

void* HttpEngine::take_handle() {
  {
    std::lock_guard lock(mutex_);
    if (!spare_handles_.empty()) {
      void* easy = spare_handles_.back();
      spare_handles_.pop_back();
      return easy;
    }
  }
  return curl_easy_init();
}

// The reset clears the pointers into the finished transfer, such as its error buffer, before
// another request gets the handle. The handle must be out of the multi handle by now.
void HttpEngine::recycle_handle(void* easy) {
  curl_easy_reset(easy);
  give_back_handle(easy);
}

// Keeps at most 16 idle handles; one more is cleaned up, outside the lock.
void HttpEngine::give_back_handle(void* easy) {
  constexpr size_t kSpareHandles = 16;
  {
    std::lock_guard lock(mutex_);
    if (spare_handles_.size() < kSpareHandles) {
      spare_handles_.push_back(easy);
      return;
    }
  }
  curl_easy_cleanup(easy);
}

// Answers at once if there is anything to say, or else stores the callback for on_write(),
// finish() or drop(). Buffered bytes come before an error or the end, so a reader gets all that
// arrived before it learns how the body ended.
void HttpEngine::read(const std::string& key, size_t max_bytes, std::function<void(Result<BodyPiece>)> on_piece) {
  std::shared_ptr<Transfer> t;
  {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(key);
    if (it != transfers_.end()) t = it->second;
  }
  if (!t) {
    on_piece(fail("There is no such request (it ended or was cancelled)."));
    return;
  }
  Result<BodyPiece> answer = fail("");
  bool forget = false;
  bool resume = false;
  {
    std::lock_guard lock(t->mutex);
    t->last_read = Clock::now();
    if (t->buffered > 0) {
      answer = t->take(max_bytes);
      // Resuming waits for the low-water mark, not just for any free space, so that a transfer
      // near the high mark does not pause and resume on every read.
      if (t->paused && !t->resume_posted && t->buffered <= limits_.low_water) {
        t->resume_posted = true;
        resume = true;
      }
    } else if (t->error) {
      answer = fail(*t->error);
      forget = true;
    } else if (t->cancelled) {
      answer = fail(kCancelled);
    } else if (t->finished) {
      answer = BodyPiece{"", true};
      forget = true;
    } else if (t->waiting) {
      answer = fail("A read of this body is already waiting.");
    } else {
      t->waiting = std::move(on_piece);
      t->waiting_max = max_bytes;
      return;
    }
  }
  // Once the error or the end has been handed over the key is released. This waits until the
  // transfer's lock is gone, to keep the lock order.
  if (forget) {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(key);
    if (it != transfers_.end() && it->second == t) transfers_.erase(it);
  }
  if (resume) post(Command{Command::resume, t});
  on_piece(std::move(answer));
}

// The key is free as soon as this returns, but the callbacks hear of the cancel later, from the
// engine thread. An unknown key is ignored.
void HttpEngine::cancel(const std::string& key) {
  std::shared_ptr<Transfer> t;
  {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(key);
    if (it == transfers_.end()) return;
    t = it->second;
    transfers_.erase(it);
  }
  post(Command{Command::cancel, t});
}

void HttpEngine::cancel_transfer(const std::shared_ptr<Transfer>& t) {
  {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(t->key);
    // Ended meanwhile, or its key already belongs to a newer transfer.
    if (it == transfers_.end() || it->second != t) return;
    transfers_.erase(it);
  }
  post(Command{Command::cancel, t});
}

void HttpEngine::cancel_prefix(const std::string& prefix) {
  std::vector<std::shared_ptr<Transfer>> doomed;
  {
    std::lock_guard lock(mutex_);
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      // Looks at the start of the key only: "a/" matches "a/7" but not "b/a/7".
      if (it->first.rfind(prefix, 0) == 0) {
        doomed.push_back(it->second);
        it = transfers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& t : doomed) post(Command{Command::cancel, t});
}

// Counts held keys: reserved and running requests, and also finished ones whose body has not been
// read to its end.
size_t HttpEngine::live_transfers() const {
  std::lock_guard lock(mutex_);
  return transfers_.size();
}

// Collects the transfers first and then locks them one by one, because the engine's lock is not
// held together with a transfer's. The sum is therefore not taken at a single moment.
size_t HttpEngine::buffered_bytes() const {
  std::vector<std::shared_ptr<Transfer>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [k, t] : transfers_) all.push_back(t);
  }
  size_t total = 0;
  for (auto& t : all) {
    std::lock_guard lock(t->mutex);
    total += t->buffered;
  }
  return total;
}

// Engine thread only. Ends a transfer early: unread bytes are discarded, and whichever of on_head
// and a waiting read is still open gets `why`. If neither is, nobody is called and a later read
// finds no such request.
void HttpEngine::drop(const std::shared_ptr<Transfer>& t, const std::string& why) {
  if (t->in_multi) {
    curl_multi_remove_handle(multi_, t->easy);
    t->in_multi = false;
  }
  // A transfer that could not start still holds its key: free it before the
  // caller hears, so that it can use the key again at once.
  forget(t);
  std::function<void(Result<HttpHead>)> head_cb;
  std::function<void(Result<BodyPiece>)> piece_cb;
  {
    std::lock_guard lock(t->mutex);
    t->cancelled = true;
    t->pieces.clear();
    t->buffered = 0;
    if (!t->head_sent) {
      t->head_sent = true;
      head_cb = std::move(t->on_head);
    }
    piece_cb = std::move(t->waiting);
    t->waiting = nullptr;
  }
  if (head_cb) head_cb(fail(why));
  if (piece_cb) piece_cb(fail(why));
}

// Called when libcurl reports a transfer done. The key is released here only if a callback called
// here delivers the end or the failure; otherwise it stays, so that a later read can fetch the
// remaining bytes and then the outcome.
void HttpEngine::finish(const std::shared_ptr<Transfer>& t, int code) {
  curl_multi_remove_handle(multi_, t->easy);
  t->in_multi = false;
  std::function<void(Result<HttpHead>)> head_cb;
  std::optional<Result<HttpHead>> head;
  std::function<void(Result<BodyPiece>)> piece_cb;
  std::optional<Result<BodyPiece>> piece;
  bool forget = false;
  {
    std::lock_guard lock(t->mutex);
    if (code == CURLE_OK) {
      t->finished = true;
      if (!t->head_sent) t->head_due = true;
      if (t->waiting && t->buffered == 0) {
        piece = BodyPiece{"", true};
        forget = true;
      }
    } else {
      // The error buffer usually says more than the general text for the code, but libcurl does
      // not fill it for every failure.
      std::string text = t->errbuf[0] ? std::string(t->errbuf) : curl_easy_strerror(static_cast<CURLcode>(code));
      t->error = text;
      if (!t->head_sent && (t->head_due || t->final_head_read)) {
        // An answer came: it goes out first, and its body's reader gets the failure.
        t->head_due = true;
      } else if (!t->head_sent) {
        t->head_sent = true;
        head = fail(text);
        head_cb = std::move(t->on_head);
        forget = true;
      } else if (t->waiting) {
        piece = fail(text);
        forget = true;
      }
    }
    if (piece) {
      piece_cb = std::move(t->waiting);
      t->waiting = nullptr;
    }
  }
  if (forget) {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(t->key);
    if (it != transfers_.end() && it->second == t) transfers_.erase(it);
  }
  if (head_cb) head_cb(std::move(*head));
  if (piece_cb) piece_cb(std::move(*piece));
  send_head(t);
  // The head has gone out (or the transfer was cancelled): nothing asks the
  // handle anymore.
  CURL* easy = nullptr;
  {
    std::lock_guard lock(t->mutex);
    if (t->head_sent) std::swap(easy, t->easy);
  }
  if (easy) recycle_handle(easy);
}

// Sends the head once, with up to kFirstBytes of the body. If the transfer is finished and that
// took everything, the head is marked complete and the key released, as no read needs to follow; a
// longer rest stays buffered for read().
void HttpEngine::send_head(const std::shared_ptr<Transfer>& t) {
  std::function<void(Result<HttpHead>)> head_cb;
  HttpHead head;
  bool forget = false;
  bool resume = false;
  {
    std::lock_guard lock(t->mutex);
    if (t->head_sent || !t->head_due || t->cancelled) return;
    head = head_now(t.get());
    head.first_bytes = t->take(kFirstBytes).bytes;
    head.complete = t->finished && t->buffered == 0;
    forget = head.complete;
    // Taking the first bytes can empty a paused buffer far enough, just as a read can.
    if (t->paused && !t->resume_posted && t->buffered <= limits_.low_water) {
      t->resume_posted = true;
      resume = true;
    }
    head_cb = std::move(t->on_head);
  }
  if (forget) {
    std::lock_guard lock(mutex_);
    auto it = transfers_.find(t->key);
    if (it != transfers_.end() && it->second == t) transfers_.erase(it);
  }
  if (resume) post(Command{Command::resume, t});
  if (head_cb) head_cb(std::move(head));
}

void HttpEngine::reap_idle() {
  auto now = Clock::now();
  std::vector<std::shared_ptr<Transfer>> all;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, t] : transfers_) all.push_back(t);
  }
  for (const auto& t : all) {
    bool idle;
    {
      std::lock_guard lock(t->mutex);
      // Before the head is out the server is what is being waited for, and a waiting read shows
      // that the caller is still there; neither counts as idle. What is left is a body that nobody
      // has asked for within the limit.
      idle = t->head_sent && !t->waiting && now - t->last_read > limits_.idle_limit;
    }
    if (idle) cancel_transfer(t);
  }
}

// One round: handle commands, let libcurl work, finish what ended, send due heads, look for idle
// bodies, then sleep. `active` holds the transfers inside the multi handle and keeps them alive
// while libcurl has pointers to them.
void HttpEngine::run() {
  CURLM* multi = multi_;
  std::map<CURL*, std::shared_ptr<Transfer>> active;
  auto last_reap = Clock::now();
  for (;;) {
    std::vector<Command> commands;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      commands.swap(commands_);
    }
    for (auto& c : commands) {
      auto& t = c.transfer;
      switch (c.kind) {
        case Command::add:
          // A cancel may have been handled while launch() was still preparing; drop() has answered
          // the callback by then.
          if (t->cancelled) break;
          if (curl_multi_add_handle(multi, t->easy) == CURLM_OK) {
            t->in_multi = true;
            active[t->easy] = t;
          } else {
            drop(t, "Couldn't start the request.");
          }
          break;
        case Command::cancel:
          // A finished transfer has given its handle back, so its handle is a valid key here only
          // while in_multi is true.
          if (t->in_multi) active.erase(t->easy);
          drop(t, kCancelled);
          break;
        case Command::resume: {
          bool go = false;
          {
            std::lock_guard lock(t->mutex);
            t->resume_posted = false;
            if (t->paused && !t->cancelled) {
              // Cleared before the unpause, because on_write() may run within that call and set it
              // again.
              t->paused = false;
              go = true;
            }
          }
          // libcurl can deliver the held chunk from inside this call, and on_write() locks the
          // transfer, so the lock must be released first.
          if (go && t->in_multi) curl_easy_pause(t->easy, CURLPAUSE_CONT);
          break;
        }
      }
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = active.find(msg->easy_handle);
      if (it == active.end()) continue;
      // A copy, so that the transfer outlives its removal from `active` on the next line.
      auto t = it->second;
      active.erase(it);
      finish(t, msg->data.result);
    }
    // A head callback may start or cancel requests here: that only queues commands and never
    // changes `active` during the loop.
    for (auto& [easy, t] : active) send_head(t);
    // Half the idle limit, but at most 5 seconds: a limit of 4 s is checked about every 2 s, one
    // of 60 s about every 5 s.
    if (Clock::now() - last_reap > std::min<Clock::duration>(std::chrono::seconds(5), limits_.idle_limit / 2)) {
      last_reap = Clock::now();
      reap_idle();
    }
    // Sleeps until a socket is ready, a libcurl timer is due or post() wakes it, for at most one
    // second, so that idle bodies are found even when nothing moves.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // On shutdown, open callbacks of active transfers hear of the cancel, and the handles leave the
  // multi handle before the destructor cleans it up.
  for (auto& [easy, t] : active) drop(t, kCancelled);
}

}  // namespace ormex::platform
