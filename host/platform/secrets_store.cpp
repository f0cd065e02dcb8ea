/*
 * Encrypts and decrypts secret values and looks after the master key they depend on. Protect and
 * reveal both take the mutex and call load, which settles on the first use where the key lives and
 * fills the key list. Protect then seals with the first key, while reveal tries the keys in turn
 * until one opens the text. Buffers that held key text or decoded key bytes are wiped after use.
 */
#include "secrets_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "atomic_file.h"
#include "base64.h"
#include "errno_text.h"

namespace ormex::platform {
namespace {

constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;
// Authenticated along with each value but not stored in it. Changing it makes every text sealed
// before unreadable.
constexpr const char kAad[] = "ormex-secret-v1";

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

SecretKey random_key() {
  SecretKey key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) throw std::runtime_error("no random bytes");
  return key;
}

// Trailing line ends and spaces are allowed because write_key_file ends the text with a newline.
// Anything but base64 of exactly 32 bytes gives no key.
std::optional<SecretKey> key_from_text(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ')) trimmed.pop_back();
  auto bytes = base64_decode(trimmed);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  SecretKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  OPENSSL_cleanse(bytes->data(), bytes->size());
  return key;
}

std::string key_text(const SecretKey& key) {
  return base64_encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

// The key file's key: nullopt when there is no file; fails when it is damaged
// (never replaced then: values protected under it would be lost).
Result<std::optional<SecretKey>> read_key_file(const std::string& path) {
  // With O_NOFOLLOW a symlink in the file's place fails with ELOOP, so it is reported as
  // unreadable and not taken for a missing file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<SecretKey>{};
    return fail("The secrets key file " + path + " can't be read: " + errno_text(errno));
  }
  struct stat st {};
  // Takes group and other access away from a key file that has gained it.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
  // Ample room: base64 of 32 bytes is at most 44 characters, plus the newline.
  std::string text(256, '\0');
  ssize_t n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n < 0) return fail("The secrets key file " + path + " can't be read: " + errno_text(errno));
  text.resize(static_cast<size_t>(n));
  auto key = key_from_text(text);
  OPENSSL_cleanse(text.data(), text.size());
  if (!key) return fail("The secrets key file " + path + " is damaged; it was left as it is.");
  return std::optional<SecretKey>{*key};
}

Status write_key_file(const std::string& path, const SecretKey& key) {
  auto file = AtomicFile::begin(path, 0600);
  if (!file) return fail(file.error());
  file->set_new_file_mode(0600);
  std::string text = key_text(key) + "\n";
  auto w = file->write(text);
  // Wiped before the result is looked at, so a failed write leaves no key text here either.
  OPENSSL_cleanse(text.data(), text.size());
  if (!w) return w;
  return file->commit();
}

}  // namespace

// Draws a fresh nonce each time, since GCM breaks down when a nonce repeats under one key. The
// same value therefore gives a different text on each call.
std::string seal(const SecretKey& key, const std::string& value) {
  unsigned char nonce[kNonce];
  if (RAND_bytes(nonce, kNonce) != 1) throw std::runtime_error("no random bytes");
  CipherCtx c;
  // GCM adds no padding, so a 5-byte value takes 12 + 5 + 16 = 33 bytes before base64.
  std::string out(kNonce + value.size() + kTag, '\0');
  std::memcpy(out.data(), nonce, kNonce);
  int len = 0;
  auto* body = reinterpret_cast<unsigned char*>(out.data() + kNonce);
  // The cipher is chosen first without a key, because the nonce length has to be set before key
  // and nonce go in. The update with no output buffer feeds the additional data, less its
  // terminating zero. The tag can be fetched only after the final step.
  if (EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) != 1 ||
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) != 1 ||
      EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad), sizeof kAad - 1) != 1 ||
      EVP_EncryptUpdate(c.ctx, body, &len, reinterpret_cast<const unsigned char*>(value.data()),
                        static_cast<int>(value.size())) != 1 ||
      EVP_EncryptFinal_ex(c.ctx, body + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTag, body + value.size()) != 1) {
    throw std::runtime_error("encryption failed");
  }
  return std::string(kProtectedPrefix) + base64_encode(out);
}

Result<std::string> open_sealed(const SecretKey& key, const std::string& text) {
  if (!SecretsStore::is_protected(text)) return fail(kRevealFailure);
  auto raw = base64_decode(std::string_view(text).substr(std::char_traits<char>::length(kProtectedPrefix)));
  // Exactly 28 bytes is a sealed empty value; anything shorter would make the subtraction below
  // wrap around.
  if (!raw || raw->size() < kNonce + kTag) return fail(kRevealFailure);
  size_t body_len = raw->size() - kNonce - kTag;
  auto* bytes = reinterpret_cast<unsigned char*>(raw->data());
  CipherCtx c;
  std::string out(body_len, '\0');
  int len = 0;
  bool ok = EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1 &&
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), bytes) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(kAad), sizeof kAad - 1) == 1 &&
            EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &len, bytes + kNonce,
                              static_cast<int>(body_len)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTag, bytes + kNonce + body_len) == 1;
  int final_len = 0;
  // The final step compares the tag. Until it succeeds the decrypted bytes are unverified, so on
  // failure they are wiped and not returned.
  ok = ok && EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &final_len) == 1;
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    return fail(kRevealFailure);
  }
  return out;
}

SecretsStore::SecretsStore(std::string config_folder, std::unique_ptr<Keyring> keyring)
    : key_file_(std::move(config_folder) + "/secrets.key"), keyring_(std::move(keyring)) {}

SecretsStore::~SecretsStore() {
  for (auto& k : keys_) OPENSSL_cleanse(k.data(), k.size());
}

// The prefix alone doesn't count: something has to follow it.
bool SecretsStore::is_protected(const std::string& text) {
  size_t n = std::char_traits<char>::length(kProtectedPrefix);
  return text.size() > n && text.compare(0, n, kProtectedPrefix) == 0;
}

// The caller must hold mutex_. Keys are added only on paths that succeed, so a failure leaves the
// list empty and the next call starts over. After success there is at least one key, which protect
// relies on.
Status SecretsStore::load() {
  if (loaded_) return ok_status();
  // Read before the keyring is asked, so a damaged file stops the load even when the Secret
  // Service holds a good key.
  auto from_file = read_key_file(key_file_);
  if (!from_file) return fail(from_file.error());

  if (keyring_) {
    auto stored = keyring_->lookup();
    if (stored && stored.value()) {
      auto key = key_from_text(*stored.value());
      if (!key) return fail("The secrets key in the Secret Service is damaged; it was left as it is.");
      // The order counts: new values are sealed under the Secret Service's key, and the file's key
      // is there only to open older ones.
      keys_.push_back(*key);
      if (from_file.value()) keys_.push_back(*from_file.value());
      home_ = "secret-service";
      loaded_ = true;
      return ok_status();
    }
    if (stored) {
      // The Secret Service answers and holds no key yet: it takes the key
      // file's key when there is one (the file then goes), else a new one.
      SecretKey key = from_file.value() ? *from_file.value() : random_key();
      if (keyring_->store(key_text(key))) {
        // Reads the key back and compares it before the file is removed, as the file may be the
        // only other copy. If storing or checking fails, the code goes on to the key file, which
        // is still in place.
        auto again = keyring_->lookup();
        if (again && again.value() && key_from_text(*again.value()) == key) {
          if (from_file.value()) ::unlink(key_file_.c_str());
          keys_.push_back(key);
          home_ = "secret-service";
          loaded_ = true;
          return ok_status();
        }
      }
    }
  }

  // No Secret Service: the key file.
  if (from_file.value()) {
    keys_.push_back(*from_file.value());
  } else {
    SecretKey key = random_key();
    // The key is written out before it is used: values sealed under a key that was never kept
    // could not be opened after a restart.
    if (auto w = write_key_file(key_file_, key); !w) return fail("The secrets key can't be kept: " + w.error());
    keys_.push_back(key);
  }
  home_ = "key-file";
  loaded_ = true;
  return ok_status();
}

Result<std::string> SecretsStore::protect(const std::string& value) {
  std::lock_guard lock(mutex_);
  if (auto l = load(); !l) return fail(l.error());
  return seal(keys_.front(), value);
}

Result<std::string> SecretsStore::reveal(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (auto l = load(); !l) return fail(l.error());
  // A key that doesn't fit fails at the tag check, so trying the wrong one first does no harm.
  for (const auto& key : keys_) {
    if (auto value = open_sealed(key, text)) return value;
  }
  return fail(kRevealFailure);
}

// Triggers the load itself; if that fails, the answer is an empty string.
std::string SecretsStore::key_home() {
  std::lock_guard lock(mutex_);
  (void)load();
  return home_;
}

}  // namespace ormex::platform
