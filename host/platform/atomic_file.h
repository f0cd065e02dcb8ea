#pragma once
// Atomic replacement of a file: the new content goes to a temporary file in
// the same folder, is flushed to disk and renamed over the target, so a reader
// sees the old file or the new one, never a part. A replaced file keeps its
// permission bits. An AtomicFile that is not committed leaves nothing behind;
// what a killed writer left (temporary files older than a minute) goes when
// the folder is next written.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "result.h"
#include "unique_fd.h"

namespace ormex::platform {

// Which file a path names and whether it changed: a replaced file has another
// inode, a file written in place another size or modification time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;

  static FileIdentity of(const struct stat& st);
  bool operator==(const FileIdentity&) const = default;
};

class AtomicFile {
 public:
  // Creates the temporary file beside `target` (whose folder must exist),
  // with `create_mode` (less the umask) from its first byte.
  static Result<AtomicFile> begin(const std::string& target, int create_mode = 0666);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  ~AtomicFile();

  Status write(std::string_view data);
  // Flushes, renames over the target and flushes the folder. `written`, when
  // given, receives the identity of the file as it was flushed.
  Status commit(FileIdentity* written = nullptr);

  const std::string& temp_path() const { return temp_; }
  // The permission bits to give a file that did not exist before.
  void set_new_file_mode(int mode) {
    if (mode_ < 0) mode_ = mode;
  }

 private:
  AtomicFile(std::string target, std::string temp, UniqueFd fd, int mode);
  void discard();

  std::string target_;
  std::string temp_;
  UniqueFd fd_;
  int mode_ = -1;  // the replaced file's permission bits, or -1
  std::uint64_t size_ = 0;  // bytes written so far
};

Status atomic_write(const std::string& target, std::string_view data);
// Copies `source` into `target` atomically, streaming (large files stay out of memory).
Status atomic_copy(const std::string& source, const std::string& target);

}  // namespace ormex::platform
