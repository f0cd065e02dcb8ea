#include "text_pieces.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

#include "atomic_file.h"
#include "errno_text.h"
#include "json_ascii.h"
#include "json_layout.h"
#include "utf8.h"

namespace ormex::platform {
namespace {

constexpr const char* kOutOfTurn = "the pieces of this text came out of turn; nothing was written";
constexpr const char* kReadOutOfTurn = "the pieces of this file were asked for out of turn; the reading was ended";
constexpr const char* kLayoutChanged =
    "the pieces of this text do not all say the same jsonIndent; the text was dropped and nothing was written";
constexpr const char* kReuseWithText =
    "a piece that reuses a run must have no text of its own; the text was dropped and nothing was written";

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes >= (kMiB << 10) && bytes % (kMiB << 10) == 0) return std::to_string(bytes / (kMiB << 10)) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string seconds_text(std::chrono::steady_clock::duration d) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  return s == 60 ? "a minute" : std::to_string(s) + " seconds";
}

std::string new_id() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id;
  for (int i = 0; i < 20; ++i) id += kDigits[rng() % 36];
  return id;
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

Status read_exactly(int fd, std::string& out, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) break;  // the file shrank since it was opened: what is there is given
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return ok_status();
}

}  // namespace

Result<PieceTag> piece_tag(const Json& piece) {
  const bool well_formed = piece.is_object() && piece.contains("id") && piece["id"].is_string() &&
                           piece.contains("index") && piece["index"].is_number_integer() &&
                           piece["index"].get<std::int64_t>() >= 0 && piece.contains("last") &&
                           piece["last"].is_boolean();
  if (!well_formed) return fail("\"piece\" must be {id, index, last}");
  PieceTag tag;
  tag.id = piece["id"].get<std::string>();
  tag.index = piece["index"].get<std::uint64_t>();
  tag.last = piece["last"].get<bool>();
  auto given = [&](const char* member) { return piece.contains(member) && !piece[member].is_null(); };
  if (given("key")) {
    if (!piece["key"].is_string() || piece["key"].get_ref<const std::string&>().empty()) {
      return fail("\"piece.key\" must be a text that is not empty");
    }
    tag.key = piece["key"].get<std::string>();
  }
  if (given("reuse")) {
    if (!piece["reuse"].is_boolean()) return fail("\"piece.reuse\" must be true or false");
    tag.reuse = piece["reuse"].get<bool>();
    if (tag.reuse && tag.key.empty()) return fail("\"piece.reuse\" needs \"piece.key\", the run it reuses");
  }
  if (given("builtOn")) {
    if (!piece["builtOn"].is_string()) return fail("\"piece.builtOn\" must be the id of an earlier write");
    tag.built_on = piece["builtOn"].get<std::string>();
  }
  return tag;
}

std::size_t piece_edge(std::string_view bytes, std::size_t at, std::uint64_t before) {
  for (std::size_t p = at;; ++p) {
    if (p >= bytes.size() || !continuation(bytes[p])) return std::min(p, bytes.size());
    // A run of continuation bytes this long belongs to no sequence that
    // goes on past it (a sequence has at most three).
    const std::size_t need = static_cast<std::size_t>(std::min<std::uint64_t>(3, before + p));
    bool run = p >= need;
    for (std::size_t j = 1; run && j <= need; ++j) run = continuation(bytes[p - j]);
    if (run) return p;
  }
}

// ---- writing

struct PieceWrites::Pending {
  struct Early {
    std::string key;
    bool reuse = false;
    std::string text;
  };

  Pending(std::string write_id, std::uint64_t write_serial, AtomicFile temporary, bool indent,
          std::chrono::steady_clock::time_point now)
      : id(std::move(write_id)),
        serial(write_serial),
        file(std::move(temporary)),
        touched(now),
        json_indent(indent) {}

  std::string id;
  std::uint64_t serial = 0;  // the write's number, to tell whether a newer one of its path began
  std::uint64_t next = 0;
  AtomicFile file;
  std::map<std::uint64_t, Early> early;  // pieces ahead of their turn
  std::uint64_t bytes = 0;               // received, written or waiting
  std::chrono::steady_clock::time_point touched;
  bool json_indent = false;
  JsonIndenter indenter;
  std::string laid;  // a piece laid out or a run copied, its buffer kept from piece to piece
  std::uint64_t laid_bytes = 0;  // in the temporary file so far
  RunRecorder runs;
  std::optional<EarlierFile> base;  // the file of the write this one builds on

  Status write(std::string_view text) {
    if (!json_indent) {
      laid_bytes += text.size();
      return file.write(text);
    }
    laid.clear();
    indenter.feed(text, laid);
    laid_bytes += laid.size();
    return file.write(laid);
  }
};

PieceWrites::PieceWrites(PieceLimits limits, SteadyClock clock) : limits_(limits), clock_(std::move(clock)) {}
PieceWrites::~PieceWrites() = default;

std::uint64_t PieceWrites::pending_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_;
}

void PieceWrites::drop(const std::string& path, const std::string& why) {
  auto it = by_path_.find(path);
  if (it == by_path_.end()) return;
  total_ -= it->second->bytes;
  dropped_[path] = {it->second->id, why};
  by_path_.erase(it);  // the temporary file goes with it
}

void PieceWrites::drop_idle(std::chrono::steady_clock::time_point now) {
  std::vector<std::string> idle;
  for (const auto& [path, pending] : by_path_) {
    if (now - pending->touched > limits_.idle) idle.push_back(path);
  }
  for (const auto& path : idle) {
    drop(path, "the next piece of this text did not come within " + seconds_text(limits_.idle) +
                   "; the text was dropped and nothing was written");
  }
}

void PieceWrites::sweep() {
  std::lock_guard<std::mutex> lock(mutex_);
  drop_idle(clock_());
}

void PieceWrites::forget_runs(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.erase(path);
  last_begun_[path] = ++begun_;
}

bool PieceWrites::holds(const std::string& path, const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = held_.find(path);
  return it != held_.end() && it->second.id == id;
}

void PieceWrites::hold(const std::string& path, HeldWrite held) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_[path] = std::move(held);
}

std::string PieceWrites::over_bound() const {
  return "the texts being written in pieces would hold more than " + size_text(limits_.max_pending_bytes) +
         "; this one was dropped and nothing was written";
}

Status PieceWrites::lay(Pending& p, const std::string& key, bool reuse, std::string_view text) {
  if (auto started = p.runs.start_piece(key, reuse, p.laid_bytes, p.indenter); !started) return started;
  if (!reuse) {
    if (auto written = p.write(text); !written) return written;
  } else {
    auto run = p.base ? p.base->run(key, p.indenter) : Result<KeyedRun>(fail(std::string(kEarlierWriteGone)));
    if (!run) return fail(run.error());
    // Nothing of it is held in memory, but the temporary file grows by it: it
    // counts at its length there.
    if (total_ + run->length > limits_.max_pending_bytes) return fail(over_bound());
    total_ += run->length;
    p.bytes += run->length;
    if (auto copied = p.base->copy(run.value(), p.file, p.laid); !copied) return copied;
    p.laid_bytes += run->length;
    p.indenter = run->after;
  }
  p.runs.end_piece(p.laid_bytes, p.indenter);
  return ok_status();
}

Result<bool> PieceWrites::add(const std::string& path, const PieceTag& tag, std::string_view text, bool json_indent) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto now = clock_();
  drop_idle(now);
  if (tag.index == 0) {
    drop(path, "a newer write of this file began; this one was dropped");
    // The runs held for the path leave with the write that began after them,
    // to be its base or to go.
    auto held = held_.extract(path);
    last_begun_[path] = ++begun_;
    auto file = AtomicFile::begin(path);
    if (!file) return fail(file.error());
    auto pending = std::make_unique<Pending>(tag.id, begun_, std::move(file.value()), json_indent, now);
    if (!held.empty() && tag.built_on == held.mapped().id && held.mapped().json_indent == json_indent) {
      pending->base = EarlierFile::open(path, std::move(held.mapped()));
    }
    by_path_[path] = std::move(pending);
  }
  auto it = by_path_.find(path);
  if (it == by_path_.end() || it->second->id != tag.id) {
    auto gone = dropped_.find(path);
    if (gone != dropped_.end() && gone->second.first == tag.id) return fail(gone->second.second);
    return fail(kOutOfTurn);
  }
  Pending& p = *it->second;
  if (json_indent != p.json_indent) {
    drop(path, kLayoutChanged);
    return fail(kLayoutChanged);
  }
  if (tag.reuse && !text.empty()) {
    drop(path, kReuseWithText);
    return fail(kReuseWithText);
  }
  const bool in_turn = tag.index == p.next;
  if ((tag.last && !in_turn) || tag.index < p.next || tag.index > p.next + limits_.max_ahead ||
      p.early.count(tag.index) != 0) {
    drop(path, kOutOfTurn);
    return fail(kOutOfTurn);
  }
  if (total_ + text.size() > limits_.max_pending_bytes) {
    const std::string why = over_bound();
    drop(path, why);
    return fail(why);
  }
  total_ += text.size();
  p.bytes += text.size();
  p.touched = now;
  if (!in_turn) {
    p.early.emplace(tag.index, Pending::Early{tag.key, tag.reuse, std::string(text)});
    return false;
  }
  // Written under the lock: a piece is a page-cache write of about a MiB (a
  // reused run is copied from the page cache likewise), and it keeps the
  // pieces of a text in order.
  Status written = lay(p, tag.key, tag.reuse, text);
  ++p.next;
  for (auto e = p.early.find(p.next); written && e != p.early.end(); e = p.early.find(p.next)) {
    written = lay(p, e->second.key, e->second.reuse, e->second.text);
    p.early.erase(e);
    ++p.next;
  }
  if (!written) {
    drop(path, written.error());
    return fail(written.error());
  }
  if (!tag.last) return false;
  if (p.json_indent && !p.indenter.complete()) {
    drop(path, std::string(kIncompleteJson));
    return fail(std::string(kIncompleteJson));
  }
  std::unique_ptr<Pending> whole = std::move(it->second);
  total_ -= whole->bytes;
  by_path_.erase(it);
  lock.unlock();
  // Flushing and renaming take the longest; other texts need not wait.
  FileIdentity written_file;
  if (auto c = whole->file.commit(&written_file); !c) return fail(c.error());
  HeldWrite held{whole->id, whole->json_indent, written_file, whole->runs.take()};
  lock.lock();
  if (last_begun_[path] == whole->serial) held_[path] = std::move(held);
  return true;
}

// ---- reading

struct PieceReads::Reading {
  UniqueFd fd;
  std::uint64_t size = 0;
  std::uint64_t piece_bytes = 0;
  std::uint64_t pieces = 0;
  std::vector<bool> given;
  std::uint64_t left = 0;
  std::chrono::steady_clock::time_point touched;
  bool json_lines = false;

  // Laying out in JSON lines, under `order`: the next piece to lay out, the
  // pieces laid out ahead of their requests, and why the reading failed.
  std::mutex order;
  JsonLinesCompactor compactor;
  JsonAsciiEscaper escaper;
  std::uint64_t made = 0;
  std::map<std::uint64_t, std::string> ahead;
  std::string failed;
  std::string piece_buffer;  // the bytes of the piece being laid out, its buffer kept

  // The bytes of piece `index`, read into `bytes` and cut at character
  // edges; three bytes on either side tell where the edges fall. A caller
  // that keeps `bytes` from piece to piece reads each into the same pages.
  Result<std::string_view> bytes_of(std::uint64_t index, std::string& bytes) const {
    const std::uint64_t start = index * piece_bytes;
    const std::uint64_t end = std::min(size, start + piece_bytes);
    const std::uint64_t from = start >= 3 ? start - 3 : 0;
    const std::uint64_t to = std::min(size, end + 3);
    bytes.resize(to - from);
    if (auto read = read_exactly(fd.get(), bytes, from); !read) return fail(read.error());
    const std::size_t first = index == 0 ? 0 : piece_edge(bytes, start - from, from);
    const std::size_t last = index + 1 == pieces ? bytes.size() : piece_edge(bytes, end - from, from);
    if (first >= last) return std::string_view();
    return std::string_view(bytes).substr(first, last - first);
  }

  // Piece `index` as text.
  Result<std::string> text(std::uint64_t index) const {
    std::string bytes;
    auto piece = bytes_of(index, bytes);
    if (!piece) return fail(piece.error());
    if (piece.value().empty()) return std::string();
    if (!utf8::is_valid(piece.value())) return utf8::decode_lossy(piece.value());
    // Valid as it is: the text is the bytes read, in their own buffer.
    const std::size_t first = static_cast<std::size_t>(piece.value().data() - bytes.data());
    bytes.resize(first + piece.value().size());
    bytes.erase(0, first);
    return bytes;
  }
};

PieceReads::PieceReads(PieceLimits limits, SteadyClock clock) : limits_(limits), clock_(std::move(clock)) {}
PieceReads::~PieceReads() = default;

void PieceReads::drop_idle(std::chrono::steady_clock::time_point now) {
  std::erase_if(by_id_, [&](const auto& r) { return now - r.second->touched > limits_.idle; });
}

void PieceReads::sweep() {
  std::lock_guard<std::mutex> lock(mutex_);
  drop_idle(clock_());
}

std::size_t PieceReads::open_readings() {
  std::lock_guard<std::mutex> lock(mutex_);
  return by_id_.size();
}

Result<PieceReads::Opened> PieceReads::open(UniqueFd fd, std::uint64_t size, std::uint64_t piece_bytes,
                                            bool json_lines, std::uint64_t block_records) {
  std::optional<ReadFile> read;
  if (json_lines && block_records > 0) {
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0) read = ReadFile{FileIdentity::of(st), block_records};
  }
  auto reading = std::make_shared<Reading>();
  reading->json_lines = json_lines;
  reading->fd = std::move(fd);
  reading->size = size;
  reading->piece_bytes = piece_bytes;
  reading->pieces = std::max<std::uint64_t>(1, (size + piece_bytes - 1) / piece_bytes);
  reading->given.assign(reading->pieces, false);
  reading->left = reading->pieces;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto now = clock_();
  drop_idle(now);
  if (by_id_.size() >= limits_.max_readings) {
    return fail("Too many files are being read in pieces at once (" + std::to_string(limits_.max_readings) +
                "); try again when one has been read.");
  }
  reading->touched = now;
  Opened opened{new_id(), size, reading->pieces};
  by_id_[opened.id] = std::move(reading);
  if (read) {
    // A few: the page builds on the last read of its company's file.
    if (read_files_.size() >= 8) read_files_.pop_front();
    read_files_.emplace_back(opened.id, *read);
  }
  return opened;
}

std::optional<PieceReads::ReadFile> PieceReads::read_file(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [read_id, file] : read_files_) {
    if (read_id == id) return file;
  }
  return std::nullopt;
}

Result<std::string> PieceReads::piece(const std::string& id, std::uint64_t index) {
  std::shared_ptr<Reading> r;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = clock_();
    drop_idle(now);
    auto it = by_id_.find(id);
    if (it == by_id_.end()) {
      return fail("This file is no longer open for reading in pieces (each piece must be asked for within " +
                  seconds_text(limits_.idle) + " of the one before).");
    }
    r = it->second;
    if (index >= r->pieces || r->given[index]) {
      by_id_.erase(it);
      return fail(kReadOutOfTurn);
    }
    r->given[index] = true;
    r->touched = now;
    if (--r->left == 0) by_id_.erase(it);  // closed once this piece has been read
  }
  // Read outside the lock; the reading is kept alive by `r`.
  if (r->json_lines) return laid_out_piece(id, r, index);
  return r->text(index);
}

void PieceReads::end(const std::string& id, const std::shared_ptr<Reading>& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = by_id_.find(id);
  if (it != by_id_.end() && it->second == r) by_id_.erase(it);
}

Result<std::string> PieceReads::laid_out_piece(const std::string& id, const std::shared_ptr<Reading>& r,
                                               std::uint64_t index) {
  std::unique_lock<std::mutex> order(r->order);
  if (auto made = r->ahead.find(index); made != r->ahead.end()) {
    std::string text = std::move(made->second);
    r->ahead.erase(made);
    return text;
  }
  if (r->failed.empty() && (index < r->made || index - r->made > limits_.max_ahead)) r->failed = kReadOutOfTurn;
  std::string text;
  // Reading and laying out under the reading's own lock keeps the pieces in
  // order; other readings go on meanwhile.
  for (; r->failed.empty() && r->made <= index; ++r->made) {
    auto piece = r->bytes_of(r->made, r->piece_buffer);
    if (!piece) {
      r->failed = piece.error();
      break;
    }
    std::string laid;
    if (utf8::is_valid(piece.value())) {
      r->compactor.feed(piece.value(), laid);
    } else {
      r->compactor.feed(utf8::decode_lossy(piece.value()), laid);
    }
    r->escaper.feed(laid);
    if (r->made == index) {
      text = std::move(laid);
    } else {
      r->ahead.emplace(r->made, std::move(laid));
    }
  }
  if (r->failed.empty()) return text;
  // The layout of every later piece depends on the ones that failed: the
  // reading ends, and the requests still to come say why.
  std::string why = r->failed;
  r->ahead.clear();
  order.unlock();
  end(id, r);
  return fail(why);
}

}  // namespace ormex::platform
