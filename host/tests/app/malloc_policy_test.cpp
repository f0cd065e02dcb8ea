#include "malloc_policy.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace ormex {
namespace {

// What the process holds in memory now, in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Through a volatile pointer, so the compiler cannot fold the allocations away.
void* (*volatile allocate)(std::size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

// Each test reads glibc's own figures under the host's policy.
class MallocPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers allocate through an allocator of their own, which glibc's figures do not see";
#endif
    set_malloc_policy();
  }
};

// After a buffer of megabytes has been freed, the next one of the same size
// still gets a mapping of its own (glibc's default would now cut it from the
// heap, where its pages stay with the process once freed).
TEST_F(MallocPolicy, LargeBuffersKeepMappingsOfTheirOwnAfterOneIsFreed) {
  constexpr std::size_t kSize = 4u << 20;
  for (int round = 0; round < 3; ++round) {
    const std::size_t mapped_before = mallinfo2().hblkhd;
    void* buffer = allocate(kSize);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 'x', kSize);
    EXPECT_GE(mallinfo2().hblkhd, mapped_before + kSize) << "round " << round;
    release(buffer);
    EXPECT_LT(mallinfo2().hblkhd, mapped_before + kSize) << "round " << round;
  }
}

// A buffer the heap serves (a piece of a file on its way to the page), once
// freed, stays with the heap for the next one instead of going back to the
// system and coming again as fresh pages, a fault for every 4 KiB.
TEST_F(MallocPolicy, AFreedPieceStaysWithTheHeapForTheNextOne) {
  constexpr std::size_t kSize = 1u << 20;
  for (int round = 0; round < 3; ++round) {
    void* buffer = allocate(kSize);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 'x', kSize);
    const std::size_t heap_with_it = mallinfo2().arena;
    release(buffer);
    EXPECT_EQ(mallinfo2().arena, heap_with_it) << "round " << round;
  }
}

// Buffers freed around one still in use leave a free stretch in the middle of
// the heap, which no threshold gives back: it goes when the host asks.
TEST_F(MallocPolicy, FreeStretchesInTheMiddleOfTheHeapGoBackWhenAsked) {
  constexpr std::size_t kSize = 512u << 10;
  constexpr int kCount = 32;
  constexpr std::size_t kFreed = kSize * (kCount - 1);
  std::vector<void*> buffers;
  for (int i = 0; i < kCount; ++i) {
    buffers.push_back(allocate(kSize));
    ASSERT_NE(buffers.back(), nullptr);
    std::memset(buffers.back(), 'x', kSize);
  }
  const std::size_t with_all = resident_bytes();
  for (int i = 0; i < kCount - 1; ++i) release(buffers[i]);
  const std::size_t freed = resident_bytes();
  EXPECT_GT(freed + kFreed / 4, with_all) << "the heap gave the stretch back on its own";
  EXPECT_TRUE(give_back_free_pages());
  EXPECT_LT(resident_bytes() + kFreed * 3 / 4, freed);
  release(buffers.back());
}

}  // namespace
}  // namespace ormex
