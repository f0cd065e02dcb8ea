#pragma once
// How the host's allocator treats large buffers, and when it hands its free
// pages back to the system.
#include <glib.h>

namespace ormex {

// Set once at start-up, before any thread but the main one exists.
void set_malloc_policy();

// Hands the pages of every free stretch of the heap and of the threads'
// arenas back to the system, not only a free top. True when any went back.
bool give_back_free_pages();

// Gives free pages back every half minute on the main loop, for as long as it
// lives.
class FreePagesGiveBack {
 public:
  FreePagesGiveBack();
  ~FreePagesGiveBack();
  FreePagesGiveBack(const FreePagesGiveBack&) = delete;
  FreePagesGiveBack& operator=(const FreePagesGiveBack&) = delete;

 private:
  guint source_;
};

}  // namespace ormex
