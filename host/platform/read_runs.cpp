#include "read_runs.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "errno_text.h"
#include "json_layout.h"
#include "unique_fd.h"

namespace ormex::platform {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

const char* const kNotLaidOut = "the file is not laid out as the host writes JSON";

// Follows the file's compact text (in the JSON lines layout, whose line breaks
// outside strings only mark the elements of the root's arrays) byte by byte,
// lays it out again, checks that the layout is the file, and records where the
// blocks of the root's arrays lie, as a write of their keyed pieces would.
class RunFinder {
 public:
  RunFinder(int fd, std::uint64_t block_records) : fd_(fd), block_(block_records) {}

  Status feed(std::string_view lines) {
    for (const char c : lines) {
      if (in_string_) {
        segment_ += c;
        if (collecting_) name_ += c;
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          in_string_ = false;
          collecting_ = false;
        }
        continue;
      }
      if (c == '\n') continue;  // the layout's own mark, not the text's
      if (first_pending_) {
        first_pending_ = false;
        if (c != ']') {
          elements_ = 1;
          if (auto s = start_run(array_name_ + "#0"); !s) return s;
        }
      }
      switch (c) {
        case '"':
          in_string_ = true;
          if (depth_ == 1 && expect_name_) {
            expect_name_ = false;
            collecting_ = true;
            name_ = "\"";
          }
          break;
        case '{':
        case '[':
          ++depth_;
          if (depth_ == 1) {
            root_object_ = c == '{';
            expect_name_ = root_object_;
          } else if (depth_ == 2 && root_object_ && c == '[') {
            in_array_ = true;
            array_name_ = name_;
            first_pending_ = true;
          }
          break;
        case '}':
        case ']':
          if (depth_ == 2 && in_array_) {
            in_array_ = false;
            if (elements_ > 0) {
              if (auto s = start_run(""); !s) return s;
            }
            elements_ = 0;
          }
          if (depth_ == 0) return fail(kNotLaidOut);
          --depth_;
          break;
        case ',':
          if (depth_ == 1) expect_name_ = true;
          if (depth_ == 2 && in_array_) {
            if (elements_ % block_ == 0) {
              if (auto s = start_run(array_name_ + "#" + std::to_string(elements_ / block_)); !s) return s;
            }
            ++elements_;
          }
          break;
        default:
          break;
      }
      segment_ += c;
      if (segment_.size() >= kChunk) {
        if (auto s = flush(); !s) return s;
      }
    }
    return ok_status();
  }

  Result<KeyedRuns> finish(std::uint64_t size) {
    if (auto s = flush(); !s) return fail(s.error());
    if (in_string_ || depth_ != 0 || !indenter_.complete() || laid_ != size) return fail(kNotLaidOut);
    return runs_.take();
  }

 private:
  // Lays out what came since the last flush and checks it against the file.
  Status flush() {
    out_.clear();
    indenter_.feed(segment_, out_);
    segment_.clear();
    file_.resize(out_.size());
    for (std::size_t done = 0; done < out_.size();) {
      const ssize_t n = ::pread(fd_, file_.data() + done, out_.size() - done, static_cast<off_t>(laid_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail("the file could not be read (" + errno_text(errno) + ")");
      if (n == 0) return fail(kNotLaidOut);
      done += static_cast<std::size_t>(n);
    }
    if (file_ != out_) return fail(kNotLaidOut);
    laid_ += out_.size();
    runs_.end_piece(laid_, indenter_);
    return ok_status();
  }

  // Ends the run under way, if any, where the text stands now, and begins run `key` (empty: none).
  Status start_run(const std::string& key) {
    if (auto s = flush(); !s) return s;
    return runs_.start_piece(key, false, laid_, indenter_);
  }

  const int fd_;
  const std::uint64_t block_;
  JsonIndenter indenter_;
  RunRecorder runs_;
  std::string segment_, out_, file_;
  std::uint64_t laid_ = 0;

  std::uint64_t depth_ = 0;
  bool in_string_ = false, escaped_ = false;
  bool root_object_ = false;
  bool expect_name_ = false, collecting_ = false;
  std::string name_;  // the last member name of the root object, as the file writes it
  bool in_array_ = false, first_pending_ = false;
  std::string array_name_;
  std::uint64_t elements_ = 0;  // elements of the array begun so far
};

}  // namespace

Result<HeldWrite> runs_of_read_file(const std::string& path, const FileIdentity& read, std::string id,
                                    std::uint64_t block_records) {
  if (block_records == 0) return fail("no blocks to find");
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno_text(errno));
  if (!S_ISREG(st.st_mode) || !(FileIdentity::of(st) == read)) return fail("the file is not the one read");
  JsonLinesCompactor compactor;
  RunFinder finder(fd.get(), block_records);
  std::string chunk(kChunk, '\0'), lines;
  for (std::uint64_t at = 0;;) {
    const ssize_t n = ::pread(fd.get(), chunk.data(), chunk.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("the file could not be read (" + errno_text(errno) + ")");
    if (n == 0) break;
    at += static_cast<std::uint64_t>(n);
    lines.clear();
    compactor.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)), lines);
    if (auto s = finder.feed(lines); !s) return fail(s.error());
  }
  auto runs = finder.finish(read.size);
  if (!runs) return fail(runs.error());
  // Read through: still the file it was when the scan began.
  if (::fstat(fd.get(), &st) != 0 || !(FileIdentity::of(st) == read)) return fail("the file is not the one read");
  return HeldWrite{std::move(id), true, read, std::move(runs.value())};
}

}  // namespace ormex::platform
