#pragma once
// For the start-up benchmark only (bench/startup): with ORMEX_STARTUP_PROBE=1
// in the environment, every window reports on standard output the moment its
// page's scripts have run (DOMContentLoaded, which waits for the page's module
// scripts), as "ormex-probe first-script <CLOCK_MONOTONIC microseconds>". The
// bare comparison window in bench/startup carries the same probe.
#include <webkit2/webkit2.h>

namespace ormex {

bool startup_probe_enabled();
void install_startup_probe(WebKitUserContentManager* content);

}  // namespace ormex
