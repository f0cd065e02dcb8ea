#pragma once
// Serves the embedded front end under the application's own scheme, from
// memory, registered as secure and CORS-enabled so that crypto.subtle and
// fetch work on its pages.
#include <webkit2/webkit2.h>

#include "app_manifest.h"
#include "asset_table.h"

namespace ormex {

// `assets` and `manifest` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AppManifest& manifest, const AssetTable& assets);

}  // namespace ormex
