/*
 * Connects the secrets calls to the store. Protect and reveal check their argument first, so a
 * malformed call is answered without the pool, and then hand the work over. Each job shares
 * ownership of the store, which therefore lives until the job is done.
 */
#include "secrets_service.h"

#include "json_args.h"

namespace ormex::platform {

void register_secrets_service(CommandRegistry& registry, const StatePtr& state, std::shared_ptr<SecretsStore> store) {
  registry.add("secrets.protect", guarded("secrets.protect", [state, store](const CallContext&, const Json& args, Reply reply) {
    auto value = text_arg(args, "value");
    if (!value) return reply(fail(value.error()));
    // The job gets its own copy of the text, as args is only a reference and may be gone when the
    // pool runs it.
    on_pool(state, std::move(reply), [store, value = std::move(value.value())]() -> Result<Json> {
      auto text = store->protect(value);
      if (!text) return fail(text.error());
      return Json(text.value());
    });
  }));
  registry.add("secrets.reveal", guarded("secrets.reveal", [state, store](const CallContext&, const Json& args, Reply reply) {
    auto text = text_arg(args, "text");
    if (!text) return reply(fail(text.error()));
    on_pool(state, std::move(reply), [store, text = std::move(text.value())]() -> Result<Json> {
      auto value = store->reveal(text);
      if (!value) return fail(value.error());
      return Json(value.value());
    });
  }));
  registry.add("secrets.remove", guarded("secrets.remove", [](const CallContext&, const Json& args, Reply reply) {
    auto text = text_arg(args, "text");
    if (!text) return reply(fail(text.error()));
    reply(Json(nullptr));
  }));
}

}  // namespace ormex::platform
