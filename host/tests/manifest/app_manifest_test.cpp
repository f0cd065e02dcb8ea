/*
 * Checks the application's fixed identity, the parser of its build settings and the folders worked
 * out from environment variables. The manifest is built once and compared value by value. The
 * settings cases each make one edit to a shared valid JSON text and look for the matching error,
 * and the folder cases pass a lookup over a small map, so the real environment plays no part.
 * Results are tested for success before they are read.
 */
#include "app_manifest.h"

#include <gtest/gtest.h>

#include "app_folders_env.h"

namespace ormex {
namespace {

TEST(AppManifest, HoldsTheApplicationsIdentityAndMainWindow) {
  auto m = build_app_manifest();
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->product_name, "Ormex");
  EXPECT_EQ(m->version, "1.1.2");
  EXPECT_EQ(m->identifier, "com.zandoro.ormex.desktop");
  // A fatal check, because the next line takes a reference to the first window and an empty list
  // would make that undefined.
  ASSERT_EQ(m->windows.size(), 1u);
  const WindowSpec& main = m->windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Ormex");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 1180);
  EXPECT_EQ(main.height, 760);
  EXPECT_EQ(main.min_width, 980);
  EXPECT_EQ(main.min_height, 640);
  EXPECT_EQ(m->deep_link_schemes, std::vector<std::string>{"zozaredu"});
  EXPECT_EQ(m->icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(m->package.name, "Ormex");
  EXPECT_EQ(m->package.version, "1.1.2");
  EXPECT_EQ(m->package.authors, "Zandoro");
  EXPECT_EQ(m->package.description, "Ormex — run a company of AI employees");
  EXPECT_EQ(m->package.package_name, "ormex-desktop");
  EXPECT_TRUE(m->content_security_policy.empty());
  EXPECT_EQ(m->app_origin(), "ormex://localhost");
  // The origin and the path are joined with exactly one slash, whether or not the path brings its
  // own, as the next check shows.
  EXPECT_EQ(m->app_url("index.html?company=c1"), "ormex://localhost/index.html?company=c1");
  EXPECT_EQ(m->app_url("/index.html"), "ormex://localhost/index.html");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // holds whatever the rest of the address is.
  EXPECT_EQ(m->build_settings.product_site_url.rfind("https://", 0), 0u);
}

// The refusal cases below edit this text by search and replace, so each address must stay
// distinct: a repeated one would let a case change the wrong key.
const char* kValidSettings = R"({
  "productSiteURL": "https://ormex.example", "anthropicApiURL": "http://127.0.0.1:9000",
  "anthropicConsoleURL": "https://c.example", "anthropicSignInURL": "https://s.example",
  "openaiApiURL": "https://o.example", "googleApiURL": "https://g.example", "xaiApiURL": "https://x.example",
  "openrouterURL": "https://r.example", "ollamaCloudURL": "https://l.example", "telegramApiURL": "https://t.example",
  "ntfyURL": "https://n.example", "anthropicOAuthClientId": "client-1"})";

TEST(BuildSettings, ReadsEveryAddress) {
  auto s = parse_build_settings(kValidSettings);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s->product_site_url, "https://ormex.example");
  EXPECT_EQ(s->anthropic_api_url, "http://127.0.0.1:9000");
  EXPECT_EQ(s->anthropic_oauth_client_id, "client-1");
  // The settings built into the program go through the same parser, so a bad value there fails
  // here too.
  EXPECT_TRUE(parse_build_settings(embedded_build_settings_json()).ok());
}

// One edit of the valid settings: the first occurrence of from becomes to, and error is a part of
// the expected message.
struct BadSettings {
  const char* name;
  std::string from;
  std::string to;
  const char* error;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadSettings& c, std::ostream* os) { *os << c.name; }

class BuildSettingsRefuses : public ::testing::TestWithParam<BadSettings> {};

TEST_P(BuildSettingsRefuses, WithAClearText) {
  std::string text = kValidSettings;
  const auto& c = GetParam();
  // The text in from must occur in kValidSettings; otherwise find gives npos and replace throws
  // std::out_of_range instead of testing the parser.
  text.replace(text.find(c.from), c.from.size(), c.to);
  auto s = parse_build_settings(text);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildSettingsRefuses,
    ::testing::Values(
        BadSettings{"missing_key", R"("ntfyURL": "https://n.example", )", "", "\"ntfyURL\" is missing"},
        BadSettings{"trailing_slash", "https://o.example", "https://o.example/", "\"openaiApiURL\" must be"},
        BadSettings{"not_http", "https://g.example", "ftp://g.example", "\"googleApiURL\" must be"},
        BadSettings{"no_host", "https://x.example", "https://", "\"xaiApiURL\" must be"},
        BadSettings{"not_text", R"("client-1")", "42", "\"anthropicOAuthClientId\" is missing or not a text"},
        BadSettings{"not_json", "{", "[", "not a JSON object"}),
    [](const auto& row) { return std::string(row.param.name); });

struct FoldersCase {
  const char* name;
  std::map<std::string, std::string> env;
  AppFolders expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FoldersCase& c, std::ostream* os) { *os << c.name; }

class AppFoldersFromEnv : public ::testing::TestWithParam<FoldersCase> {};

TEST_P(AppFoldersFromEnv, FollowTheXdgVariables) {
  const auto& c = GetParam();
  // Returns nullopt for an unset variable but an empty text for one that is set and empty, so the
  // cases can test the two apart.
  EnvLookup env = [&](const std::string& k) -> std::optional<std::string> {
    auto it = c.env.find(k);
    if (it == c.env.end()) return std::nullopt;
    return it->second;
  };
  auto f = app_folders_from_env("com.zandoro.ormex.desktop", env);
  ASSERT_TRUE(f.ok()) << f.error();
  EXPECT_EQ(f->config, c.expected.config);
  EXPECT_EQ(f->data, c.expected.data);
  EXPECT_EQ(f->local_data, c.expected.local_data);
  EXPECT_EQ(f->cache, c.expected.cache);
  EXPECT_EQ(f->log, c.expected.log);
  EXPECT_EQ(f->home, c.expected.home);
  EXPECT_EQ(web_view_data_folder(*f), c.expected.local_data + "/EBWebView");
}

// Starts with a slash so that it can be appended directly to a base folder.
const std::string kId = "/com.zandoro.ormex.desktop";

// Expected folders are listed as config, data, local data, cache, log and home. "/d/" gives "/d"
// plus the identifier, without a double slash, and the logs follow the data folder there. An empty
// or relative variable falls back to the folder under HOME.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppFoldersFromEnv,
    ::testing::Values(
        FoldersCase{"defaults_under_home",
                    {{"HOME", "/home/u"}},
                    {"/home/u/.config" + kId, "/home/u/.local/share" + kId, "/home/u/.local/share" + kId,
                     "/home/u/.cache" + kId, "/home/u/.local/share" + kId + "/logs", "/home/u"}},
        FoldersCase{"xdg_variables",
                    {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d/"}, {"XDG_CACHE_HOME", "/k"}},
                    {"/c" + kId, "/d" + kId, "/d" + kId, "/k" + kId, "/d" + kId + "/logs", "/home/u"}},
        FoldersCase{"relative_values_are_ignored",
                    {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel/data"}, {"XDG_CONFIG_HOME", ""}},
                    {"/home/u/.config" + kId, "/home/u/.local/share" + kId, "/home/u/.local/share" + kId,
                     "/home/u/.cache" + kId, "/home/u/.local/share" + kId + "/logs", "/home/u"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace ormex
