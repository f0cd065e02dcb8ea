#include "platform_services.h"

namespace ormex {

void register_platform_services(CommandRegistry&, PlatformContext&) {}

}  // namespace ormex
