#pragma once
// Where the secrets service keeps its master key: the desktop's Secret
// Service (through libsecret) when one answers on the session bus.
#include <memory>
#include <optional>
#include <string>

#include "result.h"

namespace ormex::platform {

class Keyring {
 public:
  virtual ~Keyring() = default;
  // The stored key text; nullopt when none is stored. Fails when no Secret
  // Service answers.
  virtual Result<std::optional<std::string>> lookup() = 0;
  virtual Status store(const std::string& key_text) = 0;
};

// The Secret Service of the session bus, the item named after the application.
std::unique_ptr<Keyring> make_libsecret_keyring();

}  // namespace ormex::platform
