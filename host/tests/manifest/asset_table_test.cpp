/*
 * Builds small tables of Brotli-compressed files in memory and checks how a request finds its
 * entry, how an entry is unpacked and which content type a path gets. Fixture owns the strings
 * that the entries point into, so it has to live as long as any entry taken from it. Most tests
 * fill it through fill_site, whose order of files they rely on; some then alter copies of entries
 * to provoke failures.
 */
#include "asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace ormex {
namespace {

std::string compress(const std::string& bytes) {
  // Goes in as the room available in out and comes back as the number of bytes written, which is
  // why out is cut to it afterwards.
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small table built the way the build tool builds the real one.
class Fixture {
 public:
  // Must be spelled out, because declaring the copy constructor, even as deleted, removes the
  // implicit default one.
  Fixture() = default;
  Fixture(const Fixture&) = delete;  // entries point into this object's strings
  void add(std::string path, std::string content) {
    paths_.push_back(std::move(path));
    originals_.push_back(content);
    packed_.push_back(compress(content));
    // The strings are stored first, since the entry points at the stored copies and not at the
    // parameters. The last value is the size before compression, which unpacking is checked
    // against.
    entries_.push_back(AssetEntry{paths_.back(), reinterpret_cast<const unsigned char*>(packed_.back().data()),
                                  packed_.back().size(), content.size()});
  }
  AssetTable table() const { return AssetTable(entries_); }
  std::vector<AssetEntry> entries_;

 private:
  // A deque leaves its elements in place when it grows at the end. A vector would move the
  // strings, and the data of a short string lies inside the string object, so earlier entries
  // would dangle.
  std::deque<std::string> paths_, originals_, packed_;
};

// The order counts: one test compares contents by index, and another takes entry 1, the long
// script, as its sample.
void fill_site(Fixture& f) {
  f.add("/index.html", "<!doctype html><title>Ormex</title>");
  f.add("/assets/index-abc.js", std::string(5000, 'x') + "export {};");
  f.add("/assets/index-def.css", ":root{--bg:#fff}");
  f.add("/about.html", "about");
  f.add("/docs/index.html", "docs");
  f.add("/my file.txt", "spaced");
}

struct LookupCase {
  const char* request;
  const char* served;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.request; }

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ServesThePathItsFallbacksOrIndex) {
  Fixture f;
  fill_site(f);
  const AssetEntry* e = f.table().resolve(GetParam().request);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->path, GetParam().served);
}

// "/about" is found by adding ".html" and "/docs" by adding "/index.html"; a path with no match,
// even a missing script, gets the main page. The query and fragment are ignored, and "%20" matches
// the space in the stored name.
INSTANTIATE_TEST_SUITE_P(Cases, AssetLookup,
                         ::testing::Values(LookupCase{"/index.html", "/index.html"},
                                           LookupCase{"/", "/index.html"},
                                           LookupCase{"", "/index.html"},
                                           LookupCase{"/settings", "/index.html"},
                                           LookupCase{"/index.html?company=c1", "/index.html"},
                                           LookupCase{"/assets/index-abc.js", "/assets/index-abc.js"},
                                           LookupCase{"/assets/index-abc.js?v=2#x", "/assets/index-abc.js"},
                                           LookupCase{"/about", "/about.html"},
                                           LookupCase{"/docs", "/docs/index.html"},
                                           LookupCase{"/docs?x=1", "/docs/index.html"},
                                           LookupCase{"/my%20file.txt", "/my file.txt"},
                                           LookupCase{"/assets/missing.js", "/index.html"},
                                           LookupCase{"/../index.html", "/index.html"}));

TEST(AssetTable, EveryEntryDecompressesToItsBytes) {
  Fixture f;
  fill_site(f);
  const std::vector<std::string> expected = {"<!doctype html><title>Ormex</title>", std::string(5000, 'x') + "export {};",
                                             ":root{--bg:#fff}", "about", "docs", "spaced"};
  auto table = f.table();
  // Stops the test on a wrong count, since the loop indexes both lists together.
  ASSERT_EQ(table.entries().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto bytes = decompress_asset(table.entries()[i]);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*bytes, expected[i]);
  }
}

TEST(AssetTable, RefusesACorruptOrMislabelledEntry) {
  Fixture f;
  fill_site(f);
  // A copy, so changing its size leaves the fixture as it was. The true size is 5010 bytes, 5000
  // of "x" and 10 of "export {};", so 5009 and 5011 must both be refused: the recorded size has to
  // match exactly.
  AssetEntry shorter = f.entries_[1];
  shorter.size -= 1;  // the stream holds more than recorded
  EXPECT_FALSE(decompress_asset(shorter).ok());
  AssetEntry longer = f.entries_[1];
  longer.size += 1;
  EXPECT_FALSE(decompress_asset(longer).ok());
  const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
  AssetEntry corrupt{"/x.js", garbage, sizeof garbage, 10};
  auto r = decompress_asset(corrupt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "embedded file /x.js is corrupt");
}

TEST(AssetTable, WithoutIndexNothingAnswersUnknownPaths) {
  Fixture f;
  f.add("/a.js", "a");
  // The fallback page is the table's own "/index.html" entry. Without one, resolve returns null,
  // which a caller has to handle.
  EXPECT_EQ(f.table().resolve("/settings"), nullptr);
  EXPECT_NE(f.table().resolve("/a.js"), nullptr);
}

TEST(ContentType, FollowsTheExtension) {
  // The extension is matched without regard to case, as ".CSS" shows, and is sought in the last
  // part of the path: the dot in "/dir.v2/noext" belongs to a folder, so the general binary type
  // is given.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index-def.CSS", "text/css; charset=utf-8"},
      {"/icon.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/dir.v2/noext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace ormex
