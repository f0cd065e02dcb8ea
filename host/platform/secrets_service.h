#pragma once
// The secrets service: secrets.protect {value} → protected text;
// secrets.reveal {text} → value; secrets.remove {text} → null. The protected
// text carries the ciphertext itself, so remove has nothing to forget. Runs
// on the pool: the first call may wait on the Secret Service.
#include <memory>

#include "command_registry.h"
#include "platform_state.h"
#include "secrets_store.h"

namespace ormex::platform {

void register_secrets_service(CommandRegistry& registry, const StatePtr& state, std::shared_ptr<SecretsStore> store);

}  // namespace ormex::platform
