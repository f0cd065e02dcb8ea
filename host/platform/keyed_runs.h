#pragma once
// A save of the company file sends again mostly what the save before it sent:
// the page's records never change once made. The page tags runs of its
// pieces with keys, and a later write of the same file that names the
// earlier one (`builtOn`) sends only the key of a run whose records did not
// change; the run's bytes are copied from the file the earlier write made,
// exactly as that write laid them out. The host keeps where each run lies in
// that file, never its text: the company's text stays out of the host's
// memory.
//
// A copy is what laying the text out afresh would give only when it comes
// from that very file and the layout stands, before the run, where it stood
// before it in the earlier write. When either is not so, or the earlier write
// is not the one held, the reuse is refused with `kEarlierWriteGone`, which
// the page knows and answers by sending the whole text.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "json_layout.h"
#include "result.h"
#include "unique_fd.h"

namespace ormex::platform {

inline constexpr std::string_view kEarlierWriteGone =
    "the earlier write this text builds on is not at hand; nothing was written";

// Where one run lies in the file a write laid out, and the layout's state on
// either side of it (left as it was when the text is not laid out).
struct KeyedRun {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  JsonIndenter before;
  JsonIndenter after;
};
using KeyedRuns = std::map<std::string, KeyedRun>;

// What a committed write leaves for the next write of its path.
struct HeldWrite {
  std::string id;
  bool json_indent = false;
  FileIdentity file;
  KeyedRuns runs;
};

// The runs of a write, recorded as its pieces are laid out in order.
class RunRecorder {
 public:
  // Before a piece of run `key` (empty: none) is laid out `offset` bytes into
  // the file with the layout at `state`. Fails when the key's run ended
  // earlier, or when a reused run would not be the whole of its run (it stands
  // for the earlier write's whole run).
  Status start_piece(const std::string& key, bool reuse, std::uint64_t offset, const JsonIndenter& state);
  // After the piece: the file is `offset` bytes long, the layout at `state`.
  void end_piece(std::uint64_t offset, const JsonIndenter& state);
  KeyedRuns take() { return std::move(runs_); }

 private:
  KeyedRuns runs_;
  std::string open_;  // the key of the run the last piece belonged to, if any
  bool open_reused_ = false;
};

// The file an earlier write made, opened when the write that builds on it
// begins and kept open, so that every run comes from that one file even when
// the path is replaced meanwhile.
class EarlierFile {
 public:
  // `path` opened, if it is still the file `held` made.
  static std::optional<EarlierFile> open(const std::string& path, HeldWrite held);

  // Run `key`, if the file is unchanged and the run started where the layout
  // now stands (`state`).
  Result<KeyedRun> run(const std::string& key, const JsonIndenter& state) const;
  // Appends the bytes of `run` to `to`, through `buffer`.
  Status copy(const KeyedRun& run, AtomicFile& to, std::string& buffer) const;

 private:
  EarlierFile(UniqueFd fd, HeldWrite held) : fd_(std::move(fd)), held_(std::move(held)) {}

  UniqueFd fd_;
  HeldWrite held_;
};

}  // namespace ormex::platform
