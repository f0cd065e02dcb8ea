#pragma once
// A string handed to GLib as bytes without a copy: the bytes own the string
// and free it when their last reference goes.
#include <glib.h>

#include <memory>
#include <string>

namespace ormex {

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

inline BytesPtr bytes_owning(std::string text) {
  auto* owned = new std::string(std::move(text));
  return BytesPtr(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
}

}  // namespace ormex
