#pragma once
// The front-end files compiled into the host. Each entry is one brotli stream
// of the file's bytes; it is decompressed per request and never written to disk.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace ormex {

struct AssetEntry {
  std::string_view path;        // from the front end's root, beginning "/"
  const unsigned char* data;    // brotli stream
  std::size_t compressed_size;
  std::size_t size;             // bytes after decompression
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  // The entry that answers a request path: the exact path, then the path with
  // ".html", then with "/index.html", else "/index.html". The query and the
  // fragment are ignored and %XX escapes decoded. nullptr only when the table
  // has no "/index.html".
  const AssetEntry* resolve(std::string_view request_path) const;
  const AssetEntry* find(std::string_view exact_path) const;

  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

// The file's bytes; fails when the stream is corrupt or its length is not the recorded one.
Result<std::string> decompress_asset(const AssetEntry& entry);

// "text/html; charset=utf-8", "text/javascript; charset=utf-8", ... by extension;
// "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// The table generated from dist/ at build time (library ormex_assets).
std::span<const AssetEntry> embedded_assets();

}  // namespace ormex
