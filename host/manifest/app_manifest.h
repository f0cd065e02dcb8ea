#pragma once
// The configuration the host is built from: identity, version, the window that
// opens at start, the deep-link scheme, icons, package information and the
// build settings. Fixed at build time and read once at start.
#include <string>
#include <vector>

#include "build_settings.h"
#include "result.h"

namespace ormex {

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;  // relative to the application's origin
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppManifest {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSpec> windows;
  std::vector<std::string> deep_link_schemes;
  std::vector<std::string> icons;
  // Where the build takes the front-end files from, relative to host/.
  std::string frontend_dist;
  // Kept for completeness: this host always serves the embedded files and
  // never loads a development server.
  std::string dev_url;
  // Empty: no content security policy is configured for the windows.
  std::string content_security_policy;
  PackageInfo package;
  BuildSettings build_settings;

  // The custom scheme that serves the embedded files, and the origin pages
  // served from it have.
  std::string app_scheme;
  std::string app_host;
  std::string app_origin() const { return app_scheme + "://" + app_host; }
  // An address inside the application ("index.html?company=x" → "ormex://localhost/index.html?company=x").
  std::string app_url(const std::string& relative) const;
};

// Builds the manifest with the build settings compiled into this binary.
Result<AppManifest> build_app_manifest();
// Same, from a given settings text (tests).
Result<AppManifest> build_app_manifest(const std::string& build_settings_json);

}  // namespace ormex
