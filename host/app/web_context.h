#pragma once
// The web context every window shares: its data under <local data>/EBWebView
// through an explicit website data manager (never WebKit's default folders),
// and the application's scheme serving the embedded files.
#include <webkit2/webkit2.h>

#include "app_folders.h"
#include "app_manifest.h"
#include "asset_table.h"
#include "result.h"

namespace ormex {

// A new reference. `manifest` and `assets` must outlive it.
Result<WebKitWebContext*> create_web_context(const AppFolders& folders, const AppManifest& manifest,
                                             const AssetTable& assets, bool automation);

}  // namespace ormex
