#pragma once
// How the host's allocator treats large buffers, and when it hands its free
// pages back to the system.
#include <chrono>
#include <thread>

namespace ormex {

// Set once at start-up, before any thread but the main one exists.
void set_malloc_policy();

// Hands the pages of every free stretch of the heap and of the threads'
// arenas back to the system, not only a free top. True when any went back.
bool give_back_free_pages();

// Gives free pages back every `every` (half a minute) on a thread of its own,
// for as long as it lives; it stops at once when destroyed.
class FreePagesGiveBack {
 public:
  explicit FreePagesGiveBack(std::chrono::milliseconds every = std::chrono::seconds(30));

 private:
  std::jthread thread_;
};

}  // namespace ormex
