#pragma once
// Long texts through the bridge in pieces, both ways. One script message of a
// whole company file (tens of MB) crosses at a few MB/s; pieces of about
// 1 MiB with more than one under way cross at the engine's own speed.
//
// Writing: the pieces of one text, numbered from 0, go straight into the
// temporary file of an atomic write, which is renamed over the target when
// the last piece is in. A piece may come a few places ahead of its turn (the
// page has several under way and the pool may take them out of order); it
// waits in memory until the ones before it are written. The last piece must
// come in turn: its answer says the file is written. Piece 0 starts afresh
// (a write abandoned half-way is dropped, its temporary file removed); a
// piece of a write whose piece 0 has not come is out of turn, so the page
// sends the others once piece 0 is answered.
//
// Bounds: what all pending texts hold (written to their temporary files or
// waiting in memory) stays under `max_pending_bytes`; a piece past it drops
// its text with a clear error. A text whose next piece has not come within
// `idle` is dropped at the next sweep (the file service sweeps every few
// seconds) or when the next piece of any text comes, whichever is first, so a
// page that stops half-way leaves no temporary file behind for long.
//
// A text sent as compact JSON to be written laid out with two-space indents
// (`json_indent`) is laid out piece by piece as it goes into the temporary
// file (json_layout.h); piece 0 decides that for the whole text, and a text
// that ends incomplete is dropped rather than renamed over the target.
//
// A text may tag runs of its pieces with keys, and a piece may stand for a
// whole run of the write it builds on, copied from the file that write made
// (keyed_runs.h). Only the last write of each path committed in pieces is
// held for that, from its rename until the next write of the path begins.
//
// Reading: a file opened for reading in pieces stays open (so every piece
// comes from the same file even when a save replaces it meanwhile) until its
// last piece is given, or until it has been idle for `idle`. Piece k covers
// bytes [k, k+1) × piece_bytes, both edges moved forward (at most 3 bytes) to
// a place no UTF-8 sequence spans, so that each piece decoded lossily on its
// own gives exactly what the whole file decoded lossily gives.
//
// A reading in JSON lines (`json_lines`) gives each piece in that layout
// (json_layout.h), its few characters beyond ASCII written as JSON escapes
// (json_ascii.h). The layout of a piece depends on every byte before it, so
// the pieces are laid out strictly in order: a piece asked for ahead of one
// not yet made makes those first and keeps them for their own requests, at
// most `max_ahead` of them.
//
// A reading in JSON lines asked for with `block_records` keeps, after it has
// ended, the identity of the file it read, so that the first write of that
// file can build on it as on an earlier write (read_runs.h).
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "command_registry.h"
#include "keyed_runs.h"
#include "result.h"
#include "unique_fd.h"

namespace ormex::platform {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

struct PieceLimits {
  std::uint64_t max_pending_bytes = std::uint64_t{1} << 30;
  std::chrono::steady_clock::duration idle = std::chrono::minutes(1);
  // How far ahead of its turn a piece may come (or be made, reading in JSON
  // lines): the page has at most a few under way.
  std::uint64_t max_ahead = 8;
  // Files open for reading in pieces at once.
  std::size_t max_readings = 64;
};

// `piece: {id, index, last, key?, reuse?, builtOn?}` of fs.write_text.
struct PieceTag {
  std::string id;
  std::uint64_t index = 0;
  bool last = false;
  std::string key;  // the run the piece belongs to; empty: none
  bool reuse = false;  // the piece stands for run `key` of the write it builds on
  std::optional<std::string> built_on;  // read on piece 0: the write whose runs may be reused
};
Result<PieceTag> piece_tag(const Json& piece);

class PieceWrites {
 public:
  explicit PieceWrites(PieceLimits limits = {}, SteadyClock clock = std::chrono::steady_clock::now);
  ~PieceWrites();
  PieceWrites(const PieceWrites&) = delete;
  PieceWrites& operator=(const PieceWrites&) = delete;

  // Takes one piece of the text for `path` (resolved and checked), laid out
  // with two-space indents when `json_indent`. True once the last piece is in
  // and the file has been replaced.
  Result<bool> add(const std::string& path, const PieceTag& tag, std::string_view text, bool json_indent = false);

  // The file at `path` is being written otherwise (a whole text): the runs
  // held for it no longer say where anything lies.
  void forget_runs(const std::string& path);

  // Whether the runs of write `id` are held for `path`.
  bool holds(const std::string& path, const std::string& id) const;
  // Holds `held` as the last write of `path`, for the write about to begin.
  void hold(const std::string& path, HeldWrite held);

  // Drops the texts that have waited longer than `idle` for their next piece.
  void sweep();

  // What pending texts hold now, in bytes.
  std::uint64_t pending_bytes() const;

 private:
  struct Pending;
  void drop_idle(std::chrono::steady_clock::time_point now);
  void drop(const std::string& path, const std::string& why);
  Status lay(Pending& p, const std::string& key, bool reuse, std::string_view text);
  std::string over_bound() const;

  const PieceLimits limits_;
  const SteadyClock clock_;
  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Pending>> by_path_;
  // The runs of the last write of each path committed in pieces.
  std::map<std::string, HeldWrite> held_;
  // The write of each path begun last (numbered), so that a commit finishing
  // after a newer write began leaves no runs behind it.
  std::map<std::string, std::uint64_t> last_begun_;
  std::uint64_t begun_ = 0;
  // Why the last dropped text of a path was dropped, so that its later
  // pieces say so rather than "out of turn": path → {id, why}.
  std::map<std::string, std::pair<std::string, std::string>> dropped_;
  std::uint64_t total_ = 0;
};

class PieceReads {
 public:
  struct Opened {
    std::string id;
    std::uint64_t size = 0;
    std::uint64_t pieces = 0;
  };

  // The file a reading in JSON lines read, and the blocks it was asked to key.
  struct ReadFile {
    FileIdentity file;
    std::uint64_t block_records = 0;
  };

  explicit PieceReads(PieceLimits limits = {}, SteadyClock clock = std::chrono::steady_clock::now);
  ~PieceReads();
  PieceReads(const PieceReads&) = delete;
  PieceReads& operator=(const PieceReads&) = delete;

  // Keeps `fd` (a regular file of `size` bytes) open for reading in pieces,
  // given in JSON lines when `json_lines`, and remembers the file for a write
  // to build on when `block_records` is given too.
  Result<Opened> open(UniqueFd fd, std::uint64_t size, std::uint64_t piece_bytes, bool json_lines = false,
                      std::uint64_t block_records = 0);
  // The file reading `id` read, if it was asked with blocks and is among the last few.
  std::optional<ReadFile> read_file(const std::string& id);
  // Piece `index` of reading `id` as text (invalid UTF-8 replaced); each
  // piece is given once, and the file closes when every piece has been.
  Result<std::string> piece(const std::string& id, std::uint64_t index);

  // Closes the readings that have waited longer than `idle` for their next piece.
  void sweep();
  std::size_t open_readings();

 private:
  struct Reading;
  void drop_idle(std::chrono::steady_clock::time_point now);
  Result<std::string> laid_out_piece(const std::string& id, const std::shared_ptr<Reading>& r, std::uint64_t index);
  void end(const std::string& id, const std::shared_ptr<Reading>& r);
  const PieceLimits limits_;
  const SteadyClock clock_;
  // Never held together with a reading's own lock (Reading::order).
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Reading>> by_id_;
  // The files of the last readings asked with blocks, the newest last.
  std::deque<std::pair<std::string, ReadFile>> read_files_;
};

// Where a piece edge near `at` falls in `bytes` (which start `before` bytes
// into the file): the first place at or after `at` that no UTF-8 sequence,
// valid or not, spans. At most 3 bytes past `at`. Exposed for tests.
std::size_t piece_edge(std::string_view bytes, std::size_t at, std::uint64_t before);

}  // namespace ormex::platform
