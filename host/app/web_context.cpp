/*
 * Builds a WebKit context step by step: data folder, data manager, context, then cache model,
 * asset scheme and automation. The first step that fails ends the call with an error.
 */
#include "web_context.h"

#include <glib/gstdio.h>

#include "app_folders_env.h"
#include "asset_scheme.h"

namespace ormex {

Result<WebKitWebContext*> create_web_context(const AppFolders& folders, const AppManifest& manifest,
                                             const AssetTable& assets, bool automation) {
  const std::string base = web_view_data_folder(folders);
  // Existing folders are accepted; the mode applies just to folders made here.
  if (g_mkdir_with_parents(base.c_str(), 0700) != 0) {
    return fail("cannot create the web view's data folder " + base);
  }
  const std::string data = base + "/data";
  const std::string cache = base + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  if (!manager) return fail("cannot create the web view's data manager");
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context keeps its own reference to the manager, so this one is given back whether or not
  // the context was created.
  g_object_unref(manager);
  if (!context) return fail("cannot create the web context");
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context, manifest, assets);
  if (automation) webkit_web_context_set_automation_allowed(context, TRUE);
  return context;
}

}  // namespace ormex
