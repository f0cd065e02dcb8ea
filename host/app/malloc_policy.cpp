#include "malloc_policy.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace ormex {

void set_malloc_policy() {
  // Buffers of megabytes pass through the host all day long: the company's
  // data on its way to disk every few seconds while work goes on, files read
  // back, model answers. By default glibc raises its threshold for giving a
  // buffer a mapping of its own to the size of the largest such buffer freed
  // so far (up to 32 MiB); from then on they are cut from the heap and the
  // threads' arenas, whose freed space mostly stays with the process, and the
  // host grew with the size of the company's data as it worked. A fixed
  // threshold keeps each large buffer in a mapping of its own, handed back to
  // the system as soon as it is freed. It sits above the pieces of an HTTP
  // body on their way to the page (1 MiB, a third more in base64): those come
  // and go by the hundred in a large download, and fresh pages for each cost
  // the download about a sixth of its speed.
  mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
  // A fixed threshold also fixes the one for trimming a heap's free top at
  // glibc's 128 KiB, so every piece of a file on its way to the page (a
  // megabyte, laid out on a pool thread and freed once the page has it) was
  // handed back and the next one cut from fresh pages: a fault for every 4
  // KiB, a tenth of the host's time in a large company's launch. Free space
  // up to the largest buffer the heap serves stays for the next one.
  mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
}

bool give_back_free_pages() { return malloc_trim(0) == 1; }

// The thresholds above give back a free top or a whole mapping. Steady work
// also leaves free stretches in the middle of the heap and of the threads'
// arenas (a save's pieces, a model's answer, a reply to the page, freed around
// something still in use), which glibc keeps: 2.5 to 4.5 MB of the host's
// 20-odd MB of its own in the soak benchmark's work. Every half minute they go
// back; the next buffer cut from one costs its fresh pages again, a few
// milliseconds at most for a whole save. The walk over a large company's free
// chunks takes milliseconds, so it runs beside the main loop, which waits only
// if it allocates while its own heap is being walked.
FreePagesGiveBack::FreePagesGiveBack(std::chrono::milliseconds every)
    : thread_([every](const std::stop_token& stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        for (;;) {
          wake.wait_for(lock, stop, every, [] { return false; });
          if (stop.stop_requested()) return;
          give_back_free_pages();
        }
      }) {}

}  // namespace ormex
