#include "secret_keyring.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
// Long enough for the owner to answer an unlock prompt of the login keyring;
// past it the Secret Service counts as not answering.
constexpr auto kPatience = std::chrono::seconds(120);

std::string take_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// A cancellable that cancels itself when the time is up.
class Deadline {
 public:
  explicit Deadline(std::chrono::seconds limit) : cancellable_(g_cancellable_new()) {
    timer_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (done_cv_.wait_for(lock, limit, [this] { return done_; })) return;
      // GLib runs the cancellation's handlers in this call: not under our lock.
      lock.unlock();
      g_cancellable_cancel(cancellable_);
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    timer_.join();
    g_object_unref(cancellable_);
  }
  GCancellable* get() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread timer_;
};

class LibsecretKeyring final : public Keyring {
 public:
  Result<std::optional<std::string>> lookup() override {
    Deadline deadline(kPatience);
    // Only a keyring that already has a default collection is used: making
    // one would ask the owner for a new keyring password out of the blue.
    if (auto usable = default_collection_exists(deadline.get()); !usable) return fail(usable.error());
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(schema(), deadline.get(), &error, "purpose", kPurpose, nullptr);
    if (error) return fail(take_error(error, "the Secret Service did not answer"));
    if (!value) return std::optional<std::string>{};
    std::string out = value;
    secret_password_free(value);
    return std::optional<std::string>{out};
  }

  Status store(const std::string& key_text) override {
    Deadline deadline(kPatience);
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Ormex secrets key", key_text.c_str(),
                                             deadline.get(), &error, "purpose", kPurpose, nullptr);
    if (error || !ok) return fail(take_error(error, "the Secret Service did not keep the key"));
    return ok_status();
  }

 private:
  static Status default_collection_exists(GCancellable* cancellable) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &error);
    if (!service) return fail(take_error(error, "no Secret Service"));
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
    g_object_unref(service);
    if (!collection) return fail(take_error(error, "the Secret Service has no default keyring"));
    g_object_unref(collection);
    return ok_status();
  }
};

}  // namespace

std::unique_ptr<Keyring> make_libsecret_keyring() { return std::make_unique<LibsecretKeyring>(); }

}  // namespace ormex::platform
