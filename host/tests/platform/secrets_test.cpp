// Secrets at rest: AES-256-GCM texts, the master key in a real Secret Service
// (gnome-keyring on a private session bus) and in the user-only key file where
// no Secret Service answers, revealed again by a later process.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "base64.h"
#include "secret_keyring.h"
#include "secrets_store.h"
#include "test_support.h"

namespace ormex {
namespace {

using platform::SecretKey;
using platform::SecretsStore;

SecretKey key_of(char c) {
  SecretKey k{};
  k.fill(static_cast<unsigned char>(c));
  return k;
}

TEST(Seal, RoundTripsAndRefusesDamagedTextsAndOtherKeys) {
  for (const std::string& value : {std::string(), std::string("sk-ant-api03-xyz"), std::string("ünïcode ✓ \n\t"),
                                  std::string(100000, 'v')}) {
    std::string text = platform::seal(key_of('a'), value);
    EXPECT_TRUE(SecretsStore::is_protected(text));
    if (!value.empty()) {
      EXPECT_EQ(text.find(value), std::string::npos);
    }
    EXPECT_NE(text, platform::seal(key_of('a'), value)) << "a fresh nonce every time";
    EXPECT_EQ(platform::open_sealed(key_of('a'), text).value(), value);
    EXPECT_EQ(platform::open_sealed(key_of('b'), text).error(), platform::kRevealFailure);
  }
  std::string text = platform::seal(key_of('a'), "secret");
  std::string raw = platform::base64_decode(text.substr(16)).value();
  for (size_t i : {size_t(0), size_t(12), raw.size() - 1}) {
    std::string damaged = raw;
    damaged[i] ^= 1;
    EXPECT_FALSE(platform::open_sealed(key_of('a'), "ormex-secret:v1:" + platform::base64_encode(damaged)).ok()) << i;
  }
  for (const char* bad : {"secret", "ormex-secret:v1:", "ormex-secret:v1:!!!!", "ormex-secret:v1:AAAA"}) {
    EXPECT_EQ(platform::open_sealed(key_of('a'), bad).error(), platform::kRevealFailure) << bad;
  }
}

// A keyring in memory, for the key's moves between the file and the Secret
// Service (the real Secret Service is exercised below).
class MemoryKeyring : public platform::Keyring {
 public:
  bool answers = true;
  std::optional<std::string> stored;
  Result<std::optional<std::string>> lookup() override {
    if (!answers) return fail("The name org.freedesktop.secrets was not provided by any .service files");
    return stored;
  }
  Status store(const std::string& key) override {
    if (!answers) return fail("no Secret Service");
    stored = key;
    return ok_status();
  }
};

TEST(SecretsStoreKeys, TheKeyFileServesWhereNoSecretServiceAnswersAndMovesIntoItLater) {
  test::TempDir dir;
  std::string key_file = dir / "secrets.key";
  std::string text;
  {
    auto keyring = std::make_unique<MemoryKeyring>();
    keyring->answers = false;
    SecretsStore store(dir.path(), std::move(keyring));
    text = store.protect("sk-1").value();
    EXPECT_EQ(store.key_home(), "key-file");
  }
  struct stat st {};
  ASSERT_EQ(stat(key_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    SecretsStore restarted(dir.path(), nullptr);
    EXPECT_EQ(restarted.reveal(text).value(), "sk-1");
  }
  // The Secret Service appears: it takes the file's key and the file goes.
  auto keyring = std::make_unique<MemoryKeyring>();
  MemoryKeyring* seen = keyring.get();
  SecretsStore store(dir.path(), std::move(keyring));
  EXPECT_EQ(store.reveal(text).value(), "sk-1");
  EXPECT_EQ(store.key_home(), "secret-service");
  EXPECT_TRUE(seen->stored.has_value());
  EXPECT_FALSE(test::exists(key_file));
}

TEST(SecretsStoreKeys, ValuesUnderAnOlderKeyFileStillOpenBesideTheSecretServicesKey) {
  test::TempDir dir;
  std::string under_file = SecretsStore(dir.path(), nullptr).protect("from the file").value();
  auto keyring = std::make_unique<MemoryKeyring>();
  keyring->stored = platform::base64_encode(std::string(32, 'k'));
  SecretsStore store(dir.path(), std::move(keyring));
  std::string under_keyring = store.protect("from the keyring").value();
  EXPECT_EQ(store.reveal(under_file).value(), "from the file");
  EXPECT_EQ(store.reveal(under_keyring).value(), "from the keyring");
  EXPECT_EQ(platform::open_sealed(key_of('k'), under_keyring).value(), "from the keyring");
}

TEST(SecretsStoreKeys, ADamagedKeyFileIsNeverReplaced) {
  test::TempDir dir;
  test::write_file(dir / "secrets.key", "not a key\n");
  SecretsStore store(dir.path(), nullptr);
  auto r = store.protect("x");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("damaged"), std::string::npos);
  EXPECT_EQ(r.error().find("not a key"), std::string::npos);
  EXPECT_EQ(test::read_file(dir / "secrets.key"), "not a key\n");
}

// The child half of the tests below: protects or reveals with the real
// libsecret keyring in whatever session bus it was started in.
TEST(SecretsChild, DISABLED_Step) {
  const char* step = std::getenv("ORMEX_SECRETS_STEP");
  const char* config = std::getenv("ORMEX_SECRETS_CONFIG");
  const char* io = std::getenv("ORMEX_SECRETS_IO");
  ASSERT_TRUE(step && config && io);
  SecretsStore store(config, platform::make_libsecret_keyring());
  if (std::string(step) == "protect") {
    auto text = store.protect("sk-live-4242");
    ASSERT_TRUE(text.ok()) << text.error();
    test::write_file(io, text.value());
  } else {
    auto value = store.reveal(test::read_file(io));
    ASSERT_TRUE(value.ok()) << value.error();
    test::write_file(io, value.value());
  }
  test::write_file(std::string(io) + ".home", store.key_home());
}

// Runs one step in a new process (a restart of the host) on a session bus of
// its own; with `keyring`, gnome-keyring answers there as the Secret Service.
void run_step(const test::TempDir& dir, const std::string& step, bool keyring, const std::string& bus_config) {
  std::string self = test::self_path() + " --gtest_filter=SecretsChild.* --gtest_also_run_disabled_tests >/dev/null";
  std::string script;
  if (keyring) {
    script =
        "printf pw | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 & kr=$!; "
        "for i in $(seq 200); do gdbus call --session --dest org.freedesktop.DBus --object-path / --method "
        "org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true && break; sleep 0.05; done; " +
        self + "; rc=$?; kill $kr; wait $kr; exit $rc";
  } else {
    script = "exec " + self;
  }
  std::vector<std::string> argv = {"dbus-run-session"};
  if (!bus_config.empty()) argv.push_back("--config-file=" + bus_config);
  argv.insert(argv.end(), {"--", "sh", "-c", script});
  int status = 0;
  test::run_capture(argv, &status,
                    {{"HOME", dir.path()},
                     {"XDG_DATA_HOME", dir / "data"},
                     {"XDG_RUNTIME_DIR", dir.path()},
                     {"ORMEX_SECRETS_STEP", step},
                     {"ORMEX_SECRETS_CONFIG", dir / "config"},
                     {"ORMEX_SECRETS_IO", dir / "io"},
                     {"DISPLAY", std::nullopt}});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << step << " failed";
}

// A session bus that starts no services: nothing answers as the Secret Service.
std::string bare_bus_config(const test::TempDir& dir) {
  std::string path = dir / "bus.conf";
  test::write_file(path,
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=" +
                       dir.path() +
                       "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                       "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
  return path;
}

TEST(SecretsAtRest, UnderGnomeKeyringTheKeyStaysInTheSecretServiceAcrossRestarts) {
  test::TempDir dir;
  mkdir((dir / "config").c_str(), 0700);
  run_step(dir, "protect", true, "");
  std::string text = test::read_file(dir / "io");
  EXPECT_EQ(text.rfind("ormex-secret:v1:", 0), 0u);
  EXPECT_EQ(text.find("sk-live-4242"), std::string::npos);
  EXPECT_EQ(test::read_file(dir / "io.home"), "secret-service");
  EXPECT_FALSE(test::exists(dir / "config/secrets.key"));
  run_step(dir, "reveal", true, "");
  EXPECT_EQ(test::read_file(dir / "io"), "sk-live-4242");
}

TEST(SecretsAtRest, WithoutASecretServiceTheKeyFileServesAcrossRestarts) {
  test::TempDir dir;
  mkdir((dir / "config").c_str(), 0700);
  std::string bus = bare_bus_config(dir);
  run_step(dir, "protect", false, bus);
  EXPECT_EQ(test::read_file(dir / "io.home"), "key-file");
  struct stat st {};
  ASSERT_EQ(stat((dir / "config/secrets.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::read_file(dir / "io").find("sk-live-4242"), std::string::npos);
  run_step(dir, "reveal", false, bus);
  EXPECT_EQ(test::read_file(dir / "io"), "sk-live-4242");
}

TEST(SecretsAtRest, AValueProtectedWithoutTheSecretServiceOpensOnceItIsBack) {
  test::TempDir dir;
  mkdir((dir / "config").c_str(), 0700);
  run_step(dir, "protect", false, bare_bus_config(dir));
  run_step(dir, "reveal", true, "");
  EXPECT_EQ(test::read_file(dir / "io"), "sk-live-4242");
  EXPECT_EQ(test::read_file(dir / "io.home"), "secret-service");
  EXPECT_FALSE(test::exists(dir / "config/secrets.key")) << "the key moved into the Secret Service";
}

}  // namespace
}  // namespace ormex

namespace ormex {
namespace {

TEST(SecretsAtRest, ASecretServiceWithoutAKeyringIsNotAskedToMakeOne) {
  // The bus starts gnome-keyring on demand, but no login keyring exists:
  // making one would prompt the owner, so the key file serves instead.
  test::TempDir dir;
  mkdir((dir / "config").c_str(), 0700);
  run_step(dir, "protect", false, "");
  EXPECT_EQ(test::read_file(dir / "io.home"), "key-file");
  run_step(dir, "reveal", false, "");
  EXPECT_EQ(test::read_file(dir / "io"), "sk-live-4242");
}

}  // namespace
}  // namespace ormex
