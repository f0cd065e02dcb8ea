#include "malloc_policy.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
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
// the heap, which no threshold gives back. Returns the one kept.
constexpr std::size_t kStretchBytes = 31 * (512u << 10);
void* leave_free_stretch() {
  constexpr std::size_t kSize = 512u << 10;
  std::vector<void*> buffers;
  for (std::size_t made = 0; made <= kStretchBytes; made += kSize) {
    buffers.push_back(allocate(kSize));
    std::memset(buffers.back(), 'x', kSize);
  }
  for (std::size_t i = 0; i + 1 < buffers.size(); ++i) release(buffers[i]);
  return buffers.back();
}

TEST_F(MallocPolicy, FreeStretchesInTheMiddleOfTheHeapGoBackWhenAsked) {
  const std::size_t before = resident_bytes();
  void* kept = leave_free_stretch();
  const std::size_t freed = resident_bytes();
  EXPECT_GT(freed + kStretchBytes / 4, before + kStretchBytes) << "the heap gave the stretch back on its own";
  EXPECT_TRUE(give_back_free_pages());
  EXPECT_LT(resident_bytes() + kStretchBytes * 3 / 4, freed);
  release(kept);
}

// The host's thread does the same on its own, every so often.
TEST_F(MallocPolicy, TheGiveBackThreadReturnsFreeStretchesOnItsOwn) {
  void* kept = leave_free_stretch();
  const std::size_t freed = resident_bytes();
  {
    const FreePagesGiveBack give_back(std::chrono::milliseconds(10));
    while (resident_bytes() + kStretchBytes * 3 / 4 >= freed) std::this_thread::yield();
  }
  release(kept);
}

// Destroyed long before its first turn, the thread ends at once: the host's
// exit never waits out the half minute.
TEST(FreePagesGiveBack, StopsAtOnceWhenDestroyed) { const FreePagesGiveBack give_back(std::chrono::hours(1)); }

}  // namespace
}  // namespace ormex
