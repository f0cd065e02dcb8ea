#pragma once
// The main-thread rule: GTK and WebKit are touched on the main thread only.
// Work that finishes elsewhere posts a closure back with g_idle_add, which is
// always queued (g_main_context_invoke could run it on the calling thread).
#include <functional>

namespace ormex {

// Records the calling thread as the main thread. Called once at start.
void mark_main_thread();
bool on_main_thread();

// Runs `fn` on the main loop soon. Safe from any thread.
void post_to_main(std::function<void()> fn);

}  // namespace ormex
