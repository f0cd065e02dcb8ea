#include "keyed_runs.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "errno_text.h"

namespace ormex::platform {
namespace {

// About a MiB at a time, as the pieces come: the run is never held whole.
constexpr std::uint64_t kCopyChunk = std::uint64_t{1} << 20;

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

}  // namespace

Status RunRecorder::start_piece(const std::string& key, bool reuse, std::uint64_t offset,
                                const JsonIndenter& state) {
  if (!key.empty() && key == open_) {
    if (reuse || open_reused_) {
      return fail("the piece that reuses the run " + quoted(key) +
                  " must be the only piece of that run; the text was dropped and nothing was written");
    }
    return ok_status();
  }
  if (!key.empty() && runs_.count(key) != 0) {
    return fail("the run " + quoted(key) +
                " came again after another run of this text; the text was dropped and nothing was written");
  }
  open_ = key;
  open_reused_ = reuse;
  if (!key.empty()) runs_[key] = KeyedRun{offset, 0, state, state};
  return ok_status();
}

void RunRecorder::end_piece(std::uint64_t offset, const JsonIndenter& state) {
  if (open_.empty()) return;
  KeyedRun& run = runs_[open_];
  run.length = offset - run.offset;
  run.after = state;
}

std::optional<EarlierFile> EarlierFile::open(const std::string& path, HeldWrite held) {
  // Not blocking: something other than a file put at the path (a pipe) must
  // not hold up every write behind the lock. Reads of a file ignore it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !(FileIdentity::of(st) == held.file)) return std::nullopt;
  return EarlierFile(std::move(fd), std::move(held));
}

Result<KeyedRun> EarlierFile::run(const std::string& key, const JsonIndenter& state) const {
  // Checked again at each run: a file written in place since it was opened
  // no longer holds what the earlier write laid out.
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0 || !(FileIdentity::of(st) == held_.file)) return fail(std::string(kEarlierWriteGone));
  auto found = held_.runs.find(key);
  if (found == held_.runs.end() || !(found->second.before == state)) return fail(std::string(kEarlierWriteGone));
  return found->second;
}

Status EarlierFile::copy(const KeyedRun& run, AtomicFile& to, std::string& buffer) const {
  buffer.resize(static_cast<std::size_t>(std::min(kCopyChunk, run.length)));
  for (std::uint64_t done = 0; done < run.length;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), run.length - done));
    ssize_t n = ::pread(fd_.get(), buffer.data(), want, static_cast<off_t>(run.offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return fail("the file this text builds on could not be read (" + errno_text(errno) +
                  "); the text was dropped and nothing was written");
    }
    // Shorter than at commit: cut in place since the check above.
    if (n == 0) return fail(std::string(kEarlierWriteGone));
    if (auto w = to.write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !w) return w;
    done += static_cast<std::uint64_t>(n);
  }
  return ok_status();
}

}  // namespace ormex::platform
