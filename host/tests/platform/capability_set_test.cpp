// The capability set's decisions on resolved paths, addresses and windows.
#include "capability_set.h"

#include <gtest/gtest.h>

namespace ormex {
namespace {

// The application folders all lie under home, so the cases can show that access to them does not
// open the rest of the home folder. Data and local data are the same folder, and the logs sit
// inside it.
AppFolders folders() {
  AppFolders f;
  f.home = "/home/u";
  f.config = "/home/u/.config/com.zandoro.ormex.desktop";
  f.data = "/home/u/.local/share/com.zandoro.ormex.desktop";
  f.local_data = f.data;
  f.cache = "/home/u/.cache/com.zandoro.ormex.desktop";
  f.log = f.data + "/logs";
  return f;
}

// Fills in three addresses and leaves the others at their defaults. The first and last patterns of
// the allow list are compared with two of these.
BuildSettings settings() {
  BuildSettings s;
  s.product_site_url = "https://ormex.example";
  s.anthropic_api_url = "https://api.anthropic.com";
  s.ollama_cloud_url = "https://ollama.com";
  return s;
}

// One question to the scope: may this operation touch this path? The operation is part of the case
// because the same path can be open to one and closed to another.
struct FsCase {
  FsOp op;
  std::string path;
  bool allowed;
};

class FsScope : public ::testing::TestWithParam<FsCase> {};

// These repeat the data, config and cache paths of folders() and must change with them, or the
// cases would ask about paths outside the application's folders.
const std::string D = "/home/u/.local/share/com.zandoro.ormex.desktop";
const std::string C = "/home/u/.config/com.zandoro.ormex.desktop";
const std::string K = "/home/u/.cache/com.zandoro.ormex.desktop";

TEST_P(FsScope, Decides) {
  CapabilitySet caps(folders(), settings());
  const FsCase& c = GetParam();
  // No set of picked paths is passed, so these answers come from the folders and the fixed rules
  // alone.
  EXPECT_EQ(caps.fs_allows(c.op, c.path), c.allowed) << fs_op_name(c.op) << " " << c.path;
}

// A deny beats the folder it lies in: C + "/x" is open but C + "/secrets.key" is not. Containment
// goes by whole path parts: D + "-evil/x" begins with the text of D but goes on with "-" where a
// slash is needed, and for the same reason "EBWebViewX" escapes the deny on "EBWebView". The Codex
// credential file is open to read_text but not to read_file, so the two operations are not
// interchangeable.
INSTANTIATE_TEST_SUITE_P(
    Capability, FsScope,
    ::testing::Values(
        // The application folders admit every operation, the folder itself included.
        FsCase{FsOp::write_text, D + "/Ormex/companies.json", true}, FsCase{FsOp::read_file, D, true},
        FsCase{FsOp::remove, D + "/Ormex/companies/abc", true}, FsCase{FsOp::exists, C + "/x", true},
        FsCase{FsOp::read_dir, K, true}, FsCase{FsOp::mkdir, D + "/logs/today", true},
        // The home folder: only the Codex credential file, for reading its text. No
        // feature writes, copies or reads anything else there (files the owner
        // picks in a dialog join the scope by themselves).
        FsCase{FsOp::write_text, "/home/u/notes.txt", false}, FsCase{FsOp::read_text, "/home/u/notes.txt", false},
        FsCase{FsOp::read_text, "/home/u/.ssh/id_rsa", false}, FsCase{FsOp::write_text, "/home/u/.bashrc", false},
        FsCase{FsOp::copy, "/home/u/notes.txt", false}, FsCase{FsOp::mkdir, "/home/u/newfolder", false},
        FsCase{FsOp::read_file, "/home/u/notes.txt", false}, FsCase{FsOp::exists, "/home/u/notes.txt", false},
        FsCase{FsOp::remove, "/home/u/notes.txt", false}, FsCase{FsOp::read_dir, "/home/u", false},
        FsCase{FsOp::read_text_lines, "/home/u/notes.txt", false},
        FsCase{FsOp::read_text, "/home/u/.codex/auth.json", true}, FsCase{FsOp::write_text, "/home/u/.codex/auth.json", false},
        FsCase{FsOp::read_text, "/home/u/.codex/config.toml", false}, FsCase{FsOp::read_file, "/home/u/.codex/auth.json", false},
        // Copying into the cache folder is fine (service-wide), making folders in the cache too.
        FsCase{FsOp::mkdir, K + "/a", true},
        // The web view's data is denied to all, reading text included.
        FsCase{FsOp::read_text, D + "/EBWebView/Default/Cookies", false}, FsCase{FsOp::read_dir, D + "/EBWebView", false},
        FsCase{FsOp::write_text, D + "/EBWebView/x", false}, FsCase{FsOp::remove, D + "/EBWebView", false},
        FsCase{FsOp::copy, D + "/EBWebView/x", false},
        // The secrets key file too.
        FsCase{FsOp::read_file, C + "/secrets.key", false}, FsCase{FsOp::read_text, C + "/secrets.key", false},
        FsCase{FsOp::write_text, C + "/secrets.key", false},
        // Names that only begin like an allowed folder are not inside it.
        FsCase{FsOp::read_file, D + "-evil/x", false}, FsCase{FsOp::write_text, "/home/u-other/x", false},
        FsCase{FsOp::read_file, D + "/EBWebViewX/a", true},
        // Elsewhere: nothing.
        FsCase{FsOp::read_text, "/etc/passwd", false}, FsCase{FsOp::write_text, "/tmp/x", false},
        FsCase{FsOp::read_text, "relative/path", false}, FsCase{FsOp::read_text, "", false}));

// Has a suite name of its own because GoogleTest requires the tests of one suite to share a
// fixture class, and FsScope is already a parameterised one.
TEST(FsScopePicked, APickedPathJoinsTheScopeButNeverBeatsADeny) {
  CapabilitySet caps(folders(), settings());
  // The second path is picked but lies in the denied web view folder, so it sets the two rules
  // against each other.
  std::set<std::string> picked = {"/media/usb/skills.json", D + "/EBWebView/picked"};
  EXPECT_TRUE(caps.fs_allows(FsOp::read_file, "/media/usb/skills.json", picked));
  EXPECT_TRUE(caps.fs_allows(FsOp::write_text, "/media/usb/skills.json", picked));
  // A picked path opens itself for reading and writing, but not its neighbour here nor, in the
  // next check, the folder that holds it.
  EXPECT_FALSE(caps.fs_allows(FsOp::read_file, "/media/usb/other.json", picked));
  EXPECT_FALSE(caps.fs_allows(FsOp::read_file, "/media/usb", picked));
  EXPECT_FALSE(caps.fs_allows(FsOp::read_file, D + "/EBWebView/picked", picked));
}

// Shared by the HTTP and the opener suites, which judge addresses by different rules: a "mailto:"
// address suits the opener, for example.
struct UrlCase {
  std::string url;
  bool allowed;
};

class HttpScope : public ::testing::TestWithParam<UrlCase> {};

TEST_P(HttpScope, Decides) {
  CapabilitySet caps(folders(), settings());
  EXPECT_EQ(caps.http_allows(GetParam().url), GetParam().allowed) << GetParam().url;
}

// Any host and port pass over http or https, and the scheme may be in capitals. An address without
// a host is refused, and so is one with a space or a line break, which cannot stand inside the
// target of an HTTP request line.
INSTANTIATE_TEST_SUITE_P(Capability, HttpScope,
                         ::testing::Values(UrlCase{"https://api.anthropic.com/v1/messages", true},
                                           UrlCase{"https://mcp.example.org:8443/mcp", true},
                                           UrlCase{"http://127.0.0.1:11434/api/chat", true},
                                           UrlCase{"HTTPS://API.EXAMPLE.COM/x", true},
                                           UrlCase{"http://user@host/x", true}, UrlCase{"https://host", true},
                                           UrlCase{"file:///etc/passwd", false}, UrlCase{"ftp://host/x", false},
                                           UrlCase{"data:text/plain,hi", false}, UrlCase{"https:///nohost", false},
                                           UrlCase{"https://host/a b", false}, UrlCase{"https://host/\r\nX: y", false},
                                           UrlCase{"javascript:alert(1)", false}, UrlCase{"", false}));

TEST(HttpScopeList, KeepsTheOrderOfTheAllowList) {
  CapabilitySet caps(folders(), settings());
  const auto& p = caps.http_patterns();
  // Fatal, because front and back below are undefined on an empty list. It sets a minimum, so
  // adding patterns in the middle does not break the test.
  ASSERT_GE(p.size(), 9u);
  EXPECT_EQ(p.front(), "https://api.anthropic.com/*");
  EXPECT_EQ(p.back(), "https://ollama.com/*");
  // Looks for the pattern as literal text; the stars are not expanded here.
  EXPECT_NE(std::find(p.begin(), p.end(), "https://*:*/*"), p.end());
  EXPECT_NE(std::find(p.begin(), p.end(), "http://localhost:11434/*"), p.end());
}

class OpenerScope : public ::testing::TestWithParam<UrlCase> {};

// The opener's rule is static: it needs neither folders nor settings, so no CapabilitySet is
// built.
TEST_P(OpenerScope, Decides) { EXPECT_EQ(CapabilitySet::opener_allows(GetParam().url), GetParam().allowed) << GetParam().url; }

// Web addresses need both slashes after the scheme, while "mailto:" and "tel:" have none. A
// leading space is not trimmed away but makes the address fail. The application's own deep link
// scheme is refused as well.
INSTANTIATE_TEST_SUITE_P(Capability, OpenerScope,
                         ::testing::Values(UrlCase{"mailto:owner@example.com", true}, UrlCase{"tel:+441234", true},
                                           UrlCase{"http://example.com", true}, UrlCase{"HTTPS://example.com/x", true},
                                           UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                                           UrlCase{"zozaredu://openrouter", false}, UrlCase{"https:/one-slash", false},
                                           UrlCase{" https://x", false}, UrlCase{"/usr/bin/xterm", false},
                                           UrlCase{"", false}));

TEST(CapabilityWindows, OnlyMainAndCompanyWindowsFromTheAppsOwnPages) {
  for (const char* label : {"main", "company-", "company-7f3a"}) EXPECT_TRUE(CapabilitySet::window_allowed(label)) << label;
  for (const char* label : {"x", "Main", "companyx", "company", "", "main2", "settings"})
    EXPECT_FALSE(CapabilitySet::window_allowed(label)) << label;

  CallContext ctx{"main", "ormex://localhost", true};
  EXPECT_EQ(CapabilitySet::refuse_caller("fs.read_text", ctx), "");
  // The window stays "main", so the refusal that follows can come only from the page, and its text
  // must name the page's origin.
  ctx.trusted_origin = false;
  ctx.origin = "https://evil.example";
  EXPECT_NE(CapabilitySet::refuse_caller("fs.read_text", ctx).find("https://evil.example"), std::string::npos);
  // The page is the application's own this time, so the check gets past it and refuses the window.
  CallContext x{"x", "ormex://localhost", true};
  EXPECT_NE(CapabilitySet::refuse_caller("fs.read_text", x).find("the window \"x\""), std::string::npos);
}

TEST(CapabilityGlob, StarsMatchAnyRun) {
  // A star also runs across slashes: the text after the host, "c/d", is taken by a single one.
  EXPECT_TRUE(glob_match("https://*/*", "https://a.b/c/d"));
  EXPECT_TRUE(glob_match("https://*:*/*", "https://a.b:8443/"));
  // The pattern wants a second colon after the one in "https:", and an address without a port has
  // none.
  EXPECT_FALSE(glob_match("https://*:*/*", "https://a.b/"));
  EXPECT_TRUE(glob_match("*", ""));
  // The whole text must match: "a*b" covers "acb", and the "x" left over makes it fail.
  EXPECT_FALSE(glob_match("a*b", "acbx"));
}

}  // namespace
}  // namespace ormex
