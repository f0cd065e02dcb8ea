/*
 * Puts together the application's fixed description (names, main window, icons, scheme and host)
 * and the build settings parsed from JSON. Only the settings can fail, and they are parsed first,
 * so no partly filled manifest is returned.
 */
#include "app_manifest.h"

namespace ormex {

// Leading slashes are dropped so that exactly one follows the origin: "/index.html" and
// "index.html" give the same address, and an empty path gives the origin with a slash.
std::string AppManifest::app_url(const std::string& relative) const {
  std::string path = relative;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return app_origin() + "/" + path;
}

Result<AppManifest> build_app_manifest(const std::string& build_settings_json) {
  auto settings = parse_build_settings(build_settings_json);
  if (!settings) return fail(settings.error());

  AppManifest m;
  // The name and version are set first because the window title and the package details below copy
  // them.
  m.product_name = "Ormex";
  m.version = "1.1.2";
  m.identifier = "com.zandoro.ormex.desktop";
  m.windows.push_back(WindowSpec{
      .label = "main",
      .title = m.product_name,
      .url = "index.html",
      .width = 1180,
      .height = 760,
      .min_width = 980,
      .min_height = 640,
  });
  m.deep_link_schemes = {"zozaredu"};
  m.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  m.frontend_dist = "../dist";
  m.dev_url = "http://localhost:1420/";
  m.content_security_policy = "";
  m.package = PackageInfo{
      .name = "Ormex",
      .version = m.version,
      .authors = "Zandoro",
      .description = "Ormex — run a company of AI employees",
      .package_name = "ormex-desktop",
  };
  m.build_settings = std::move(settings.value());
  m.app_scheme = "ormex";
  m.app_host = "localhost";
  return m;
}

// Uses the settings compiled into the program; the other overload takes any JSON text.
Result<AppManifest> build_app_manifest() { return build_app_manifest(embedded_build_settings_json()); }

}  // namespace ormex
