#pragma once
// What the front end's windows may call, and which files and addresses the
// platform services may reach. Fixed when the host starts; the services check
// every call against it. Paths handed to the file checks must already be
// absolute and resolved (see host/platform/path_resolve.h), so that "..",
// repeated separators and symlinks cannot lead out of a scope.
#include <set>
#include <string>
#include <vector>

#include "app_folders.h"
#include "build_settings.h"
#include "command_registry.h"

namespace ormex {

enum class FsOp { copy, exists, mkdir, read_dir, read_file, read_text, read_text_lines, write_text, remove };

// "copy", "read_text", ...: the operation's part of the service name ("fs.read_text").
const char* fs_op_name(FsOp op);

struct PathRule {
  std::string path;
  bool tree = true;  // the folder and everything under it; false: this one path
  bool matches(const std::string& resolved) const;
};

// The secrets service's key file when no Secret Service answers; denied to the front end.
inline constexpr const char* kSecretsKeyFile = "secrets.key";

class CapabilitySet {
 public:
  // `folders` should already be resolved through their symlinks.
  CapabilitySet(const AppFolders& folders, const BuildSettings& settings);

  // Windows: "main" and "company-*"; origin: the application's own pages.
  static bool window_allowed(const std::string& label);
  // Empty when the call may go on; otherwise the refusal text.
  static std::string refuse_caller(const std::string& service, const CallContext& ctx);

  // Deny wins over every allow entry, the picked paths included.
  bool fs_allows(FsOp op, const std::string& resolved_path, const std::set<std::string>& picked = {}) const;
  // Under one of the five application folders (or one of them itself).
  bool in_app_folders(const std::string& resolved_path) const;
  bool http_allows(const std::string& url) const;
  static bool opener_allows(const std::string& url);

  static std::string fs_refusal(FsOp op, const std::string& path);
  // A write whose target inside the application folders is a symbolic link.
  static std::string link_refusal(FsOp op, const std::string& path);
  // A recursive removal of `folder`, which holds the denied `denied`.
  static std::string removal_refusal(const std::string& folder, const std::string& denied);
  static std::string http_refusal(const std::string& url);
  static std::string opener_refusal(const std::string& url);

  const std::vector<std::string>& http_patterns() const { return http_patterns_; }

 private:
  std::vector<PathRule> allow_;
  std::vector<PathRule> deny_;
  std::vector<PathRule> per_op_[9];
  std::vector<std::string> http_patterns_;
};

// "*" matches any run of characters, every other character itself.
bool glob_match(const std::string& pattern, const std::string& text);

}  // namespace ormex
