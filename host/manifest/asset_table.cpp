/*
 * Answers a request path with one of the embedded files, unpacks its bytes and picks a media type.
 * The table only views entries owned elsewhere, so pointers from find and resolve last as long as
 * that storage. resolve does the lenient lookup by trying several names through find, which
 * compares exactly; decompress_asset needs nothing but the chosen entry.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "percent_decode.h"

namespace ormex {

const AssetEntry* AssetTable::find(std::string_view exact_path) const {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const AssetEntry& e) { return e.path == exact_path; });
  return it == entries_.end() ? nullptr : &*it;
}

const AssetEntry* AssetTable::resolve(std::string_view request_path) const {
  const auto cut = request_path.find_first_of("?#");
  // Cutting comes before decoding, so an escaped "%3F" stays part of the file name instead of
  // starting a query.
  std::string path = percent_decode(request_path.substr(0, cut));
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  // "/about" tries "/about", "/about.html", then "/about/index.html"; the first hit wins.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if (const AssetEntry* e = find(candidate)) return e;
  }
  // An unknown path gets the start page, so a missing script or image is answered with HTML, not
  // with nullptr.
  return find("/index.html");
}

Result<std::string> decompress_asset(const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  std::size_t decoded = out.size();
  // One extra byte of room would hide a stream longer than recorded, so decode
  // into exactly the recorded size and let Brotli report the overflow.
  const auto rc = BrotliDecoderDecompress(entry.compressed_size, entry.data, &decoded,
                                          reinterpret_cast<uint8_t*>(out.data()));
  // decoded now holds the bytes written: a stream shorter than recorded decodes successfully and
  // is caught only by the comparison.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) {
    return fail("embedded file " + std::string(entry.path) + " is corrupt");
  }
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> types{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, type] : types) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace ormex
