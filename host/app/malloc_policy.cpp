#include "malloc_policy.h"

#include <malloc.h>

namespace ormex {

void set_malloc_policy() {
  // Buffers of megabytes pass through the host all day long: the company's
  // data on its way to disk every few seconds while work goes on, files read
  // back, model answers. By default glibc raises its threshold for giving a
  // buffer a mapping of its own to the size of the largest such buffer freed
  // so far; from then on they are cut from the heap and the threads' arenas,
  // whose freed space mostly stays with the process, and the host grew with
  // the size of the company's data as it worked. A fixed threshold (glibc's
  // own starting value) keeps each large buffer in a mapping of its own,
  // handed back to the system as soon as it is freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace ormex
