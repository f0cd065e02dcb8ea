#pragma once
// How the host's allocator treats large buffers. Set once at start-up,
// before any thread but the main one exists.
namespace ormex {

void set_malloc_policy();

}  // namespace ormex
