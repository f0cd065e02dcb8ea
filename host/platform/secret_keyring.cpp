#include "secret_keyring.h"

#include <libsecret/secret.h>

namespace ormex::platform {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.zandoro.ormex.desktop.SecretsKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

constexpr const char* kPurpose = "master-key";

std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "the Secret Service did not answer";
  if (error) g_error_free(error);
  return text;
}

class LibsecretKeyring final : public Keyring {
 public:
  Result<std::optional<std::string>> lookup() override {
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "purpose", kPurpose, nullptr);
    if (error) return fail(take_error(error));
    if (!value) return std::optional<std::string>{};
    std::string out = value;
    secret_password_free(value);
    return std::optional<std::string>{out};
  }

  Status store(const std::string& key_text) override {
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Ormex secrets key", key_text.c_str(),
                                             nullptr, &error, "purpose", kPurpose, nullptr);
    if (error || !ok) return fail(take_error(error));
    return ok_status();
  }
};

}  // namespace

std::unique_ptr<Keyring> make_libsecret_keyring() { return std::make_unique<LibsecretKeyring>(); }

}  // namespace ormex::platform
