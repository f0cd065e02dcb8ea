/*
 * Keeps the table of calls in use behind an atomic pointer that ScopedFileSyscalls swaps.
 */
#include "file_syscalls.h"

#include <stdio.h>
#include <unistd.h>

#include <atomic>

namespace ormex::platform {
namespace {

const FileSyscalls kSystem{::write, ::fsync, ::rename};
std::atomic<const FileSyscalls*> current{&kSystem};

}  // namespace

const FileSyscalls& file_syscalls() { return *current.load(std::memory_order_acquire); }

// Only the address is kept, so calls must outlive this object; nested ones must end in reverse
// order.
ScopedFileSyscalls::ScopedFileSyscalls(const FileSyscalls& calls)
    : previous_(current.exchange(&calls, std::memory_order_acq_rel)) {}

ScopedFileSyscalls::~ScopedFileSyscalls() { current.store(previous_, std::memory_order_release); }

}  // namespace ormex::platform
