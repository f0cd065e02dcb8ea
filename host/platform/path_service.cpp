/*
 * Looks a named base folder up in the shared state and answers at once, without the pool.
 */
#include "path_service.h"

#include "json_args.h"
#include "utf8.h"

namespace ormex::platform {

void register_path_service(CommandRegistry& registry, const StatePtr& state) {
  registry.add("path.base_dir", guarded("path.base_dir", [state](const CallContext&, const Json& args, Reply reply) {
    auto dir = text_arg(args, "dir");
    if (!dir) return reply(fail(dir.error()));
    auto folder = state->base_dir(dir.value());
    if (!folder) return reply(fail(folder.error()));
    // A Linux path may hold bytes that are not UTF-8, which JSON text can't carry.
    reply(Json(utf8::decode_lossy(folder.value())));
  }));
}

}  // namespace ormex::platform
