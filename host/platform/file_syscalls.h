#pragma once
// The system calls that write files, behind one small seam, so that tests can
// make them fail as a full disk, a failing device or a signal would (ENOSPC,
// EIO, EINTR) without needing one. The program always uses the system's own.
#include <sys/types.h>

#include <cstddef>

namespace ormex::platform {

struct FileSyscalls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The calls in use.
const FileSyscalls& file_syscalls();

// Tests only: puts `calls` in use while it lives. Not for use while another
// thread writes files.
class ScopedFileSyscalls {
 public:
  explicit ScopedFileSyscalls(const FileSyscalls& calls);
  ~ScopedFileSyscalls();
  ScopedFileSyscalls(const ScopedFileSyscalls&) = delete;
  ScopedFileSyscalls& operator=(const ScopedFileSyscalls&) = delete;

 private:
  const FileSyscalls* previous_;
};

}  // namespace ormex::platform
