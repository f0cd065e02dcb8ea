#include "malloc_policy.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace ormex {
namespace {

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

}  // namespace
}  // namespace ormex
