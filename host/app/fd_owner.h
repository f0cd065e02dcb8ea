#pragma once
// A move-only owner of a file descriptor (the app part's own, so it never
// collides with another part's helper of the same kind).
#include <unistd.h>

#include <utility>

namespace ormex {

class FdOwner {
 public:
  FdOwner() = default;
  explicit FdOwner(int fd) : fd_(fd) {}
  FdOwner(FdOwner&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FdOwner& operator=(FdOwner&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FdOwner(const FdOwner&) = delete;
  FdOwner& operator=(const FdOwner&) = delete;
  ~FdOwner() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // no retry on EINTR: close() has released the descriptor either way
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace ormex
