#pragma once
// Protection of secret values at rest: AES-256-GCM under a per-user master
// key. The key lives in the Secret Service; where none answers, in the file
// <config>/secrets.key, readable by the user alone (and denied to the front
// end). A protected text is "ormex-secret:v1:" followed by base64 of the
// 12-byte nonce, the ciphertext and the 16-byte tag; it never holds the value.
//
// Reveal tries every key it knows, so values protected under the key file
// while the Secret Service was away still open once it is back.
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "result.h"
#include "secret_keyring.h"

namespace ormex::platform {

inline constexpr const char* kProtectedPrefix = "ormex-secret:v1:";
inline constexpr const char* kRevealFailure =
    "This secret can't be read: it was protected under another key or the stored text is damaged. Enter it again.";

using SecretKey = std::array<unsigned char, 32>;

class SecretsStore {
 public:
  // `keyring` may be null: the key file alone.
  SecretsStore(std::string config_folder, std::unique_ptr<Keyring> keyring);
  ~SecretsStore();
  SecretsStore(const SecretsStore&) = delete;
  SecretsStore& operator=(const SecretsStore&) = delete;

  Result<std::string> protect(const std::string& value);
  Result<std::string> reveal(const std::string& text);

  // Where the key is kept once loaded: "secret-service" or "key-file" (tests, logs).
  std::string key_home();

  static bool is_protected(const std::string& text);

 private:
  Status load();

  std::string key_file_;
  std::unique_ptr<Keyring> keyring_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<SecretKey> keys_;  // the first protects; all reveal
  std::string home_;
};

// AES-256-GCM, exposed for tests.
std::string seal(const SecretKey& key, const std::string& value);
Result<std::string> open_sealed(const SecretKey& key, const std::string& text);

}  // namespace ormex::platform
