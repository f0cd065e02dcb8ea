#pragma once
// The application's folders, all absolute. On Linux they are the XDG folders
// named after the application identifier; the manifest computes them at start.
#include <string>

namespace ormex {

struct AppFolders {
  std::string config;      // $XDG_CONFIG_HOME/<identifier>
  std::string data;        // $XDG_DATA_HOME/<identifier> (the roaming data folder of the Parts)
  std::string local_data;  // local data; the web view's own data lives under <local_data>/EBWebView
  std::string cache;       // $XDG_CACHE_HOME/<identifier>
  std::string log;         // <local_data>/logs
  std::string home;        // the user's home folder
};

}  // namespace ormex
