#include "atomic_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <random>

#include "errno_text.h"
#include "file_syscalls.h"
#include "path_resolve.h"

namespace ormex::platform {
namespace {

constexpr size_t kSuffixLength = 10;
constexpr const char* kSuffixDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
// A temporary file this old is no write in progress: a killed writer left it.
constexpr time_t kLeftoverAgeSeconds = 60;

std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string s;
  auto v = rng();
  for (size_t i = 0; i < kSuffixLength; ++i, v /= 36) s += kSuffixDigits[v % 36];
  return s;
}

// A call that a signal interrupted is made again.
template <class Call>
int retrying(const Call& call) {
  int rc = 0;
  do {
    rc = call();
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// ".<name>.<suffix>.tmp", the temporary name begin() gives.
bool is_temp_name(const std::string& name) {
  const std::string tail = ".tmp";
  const size_t fixed = 1 + 1 + kSuffixLength + tail.size();  // leading dot, dot before the suffix
  if (name.size() <= fixed || name.front() != '.' || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const size_t suffix_at = name.size() - tail.size() - kSuffixLength;
  if (name[suffix_at - 1] != '.') return false;
  for (size_t i = suffix_at; i < suffix_at + kSuffixLength; ++i) {
    if (!std::strchr(kSuffixDigits, name[i]) || name[i] == '\0') return false;
  }
  return true;
}

// Temporary files of writers killed before their rename, each as large as
// the file it was to replace. Only plain files of the writer's own pattern,
// and only old ones: a young one may be another writer's work in progress.
void remove_leftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const time_t now = ::time(nullptr);
  while (dirent* e = ::readdir(dir)) {
    if (!is_temp_name(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kLeftoverAgeSeconds) continue;
    ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

Status write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = file_syscalls().write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return ok_status();
}

// Starts the device's writing of bytes just written, without waiting for it.
// A file written piece by piece as its text comes (a company's data: tens of
// MB over a second) then has little left to flush when it is committed, which
// is where the writer waits; written whole and flushed at the end, it took the
// commit about 150 ms. Advisory: the commit's flush still says whether the
// bytes reached the device.
void start_writeback(int fd, std::uint64_t offset, std::size_t size) {
#ifdef __linux__
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)size;
#endif
}

void sync_folder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) retrying([&] { return file_syscalls().fsync(fd.get()); });
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

AtomicFile::AtomicFile(std::string target, std::string temp, UniqueFd fd, int mode)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)), mode_(mode) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::move(other.fd_)),
      mode_(other.mode_),
      size_(other.size_) {
  other.temp_.clear();
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  fd_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Result<AtomicFile> AtomicFile::begin(const std::string& target, int create_mode) {
  int mode = -1;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
    mode = static_cast<int>(st.st_mode & 07777);
  }
  std::string folder = parent_of(target);
  std::string base = name_of(target);
  remove_leftovers(folder);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = folder + "/." + base + "." + random_suffix() + ".tmp";
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(create_mode)));
    if (fd) return AtomicFile(target, temp, std::move(fd), mode);
    if (errno != EEXIST) return fail(errno_text(errno));
  }
  return fail(errno_text(EEXIST));
}

Status AtomicFile::write(std::string_view data) {
  if (!fd_) return fail("The file is already closed.");
  if (auto w = write_all(fd_.get(), data.data(), data.size()); !w) return w;
  start_writeback(fd_.get(), size_, data.size());
  size_ += data.size();
  return ok_status();
}

Status AtomicFile::commit(FileIdentity* written) {
  if (!fd_) return fail("The file is already closed.");
  if (mode_ >= 0 && ::fchmod(fd_.get(), static_cast<mode_t>(mode_)) != 0) {
    int e = errno;
    discard();
    return fail(errno_text(e));
  }
  if (retrying([this] { return file_syscalls().fsync(fd_.get()); }) != 0) {
    int e = errno;
    discard();
    return fail(errno_text(e));
  }
  // Taken before the rename, which changes neither the inode nor the
  // modification time, and while no one else can have the file.
  struct stat st {};
  if (written && ::fstat(fd_.get(), &st) != 0) {
    int e = errno;
    discard();
    return fail(errno_text(e));
  }
  if (written) *written = FileIdentity::of(st);
  if (::close(fd_.release()) != 0) {
    int e = errno;
    discard();
    return fail(errno_text(e));
  }
  if (retrying([this] { return file_syscalls().rename(temp_.c_str(), target_.c_str()); }) != 0) {
    int e = errno;
    discard();
    return fail(errno_text(e));
  }
  temp_.clear();
  sync_folder(parent_of(target_));
  return ok_status();
}

Status atomic_write(const std::string& target, std::string_view data) {
  auto file = AtomicFile::begin(target);
  if (!file) return fail(file.error());
  if (auto w = file->write(data); !w) return w;
  return file->commit();
}

Status atomic_copy(const std::string& source, const std::string& target) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return fail(errno_text(errno));
  struct stat st {};
  if (::fstat(in.get(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(errno_text(EISDIR));
  auto file = AtomicFile::begin(target);
  if (!file) return fail(file.error());
  file->set_new_file_mode(static_cast<int>(st.st_mode & 0777));
  std::string buffer(1 << 20, '\0');
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) break;
    if (auto w = file->write(std::string_view(buffer.data(), static_cast<size_t>(n))); !w) return w;
  }
  return file->commit();
}

}  // namespace ormex::platform
