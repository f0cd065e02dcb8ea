// Where the web process's memory lies, by the engine's own allocator: loaded
// with LD_PRELOAD into the host (and so into every process it starts), it acts
// only in WebKit's web process, where a thread writes the allocator's status
// every ORMEX_ALLOCATOR_REPORT_SECONDS (60 by default) to
// $ORMEX_ALLOCATOR_REPORT_DIR/web-<pid>-<n>.txt, read by allocatorReport.mjs.
// The status is the allocator's own report, taken under its heap lock as its
// built-in reporter does; the lock is held for the few milliseconds the report
// takes. The symbols are the allocator's exported ones: without them (another
// build of the engine) the thread writes nothing.
//
//   cc -shared -fPIC -O2 -o /tmp/allocator_report.so bench/soak/allocator_report.c -ldl -lpthread
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct allocator {
  unsigned char* heap_lock;
  void (*lock_slow)(void*);
  unsigned* report_level;
  void (*stream_construct)(void*, int);
  void (*dump)(void*);
};

static int find_allocator(struct allocator* a) {
  a->heap_lock = dlsym(RTLD_DEFAULT, "pas_heap_lock");
  a->lock_slow = (void (*)(void*))dlsym(RTLD_DEFAULT, "pas_lock_lock_slow");
  a->report_level = dlsym(RTLD_DEFAULT, "pas_status_reporter_enabled");
  a->stream_construct = (void (*)(void*, int))dlsym(RTLD_DEFAULT, "pas_fd_stream_construct");
  a->dump = (void (*)(void*))dlsym(RTLD_DEFAULT, "pas_status_reporter_dump_everything");
  return a->heap_lock && a->lock_slow && a->report_level && a->stream_construct && a->dump;
}

static void write_report(const struct allocator* a, const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // Room for the allocator's file stream (a table pointer and the descriptor).
  long stream[8];
  a->stream_construct(stream, fd);
  if (__atomic_exchange_n(a->heap_lock, 1, __ATOMIC_ACQUIRE) != 0) a->lock_slow(a->heap_lock);
  // Level 3: every heap with its size classes, the large objects and the fragmentation.
  *a->report_level = 3;
  a->dump(stream);
  *a->report_level = 0;
  __atomic_store_n(a->heap_lock, 0, __ATOMIC_RELEASE);
  close(fd);
}

static void* report_loop(void* arg) {
  (void)arg;
  const char* dir = getenv("ORMEX_ALLOCATOR_REPORT_DIR");
  const char* every = getenv("ORMEX_ALLOCATOR_REPORT_SECONDS");
  unsigned seconds = every && atoi(every) > 0 ? (unsigned)atoi(every) : 60;
  struct allocator a;
  sleep(5);  // the engine sets its allocator up as the process starts
  if (!dir || !find_allocator(&a)) return NULL;
  for (unsigned n = 0;; n++) {
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/web-%d-%03u.txt", dir, (int)getpid(), n);
    write_report(&a, path);
    sleep(seconds);
  }
  return NULL;
}

__attribute__((constructor)) static void start_reporting(void) {
  char exe[PATH_MAX] = {0};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0 || !strstr(exe, "WebKitWebProcess")) return;
  pthread_t thread;
  if (pthread_create(&thread, NULL, report_loop, NULL) == 0) pthread_detach(thread);
}
