#pragma once
// Resolves a path the way the kernel will when it is used, so that scope
// checks see where an operation really lands: "." and repeated separators are
// dropped, every existing component's symlinks are followed (a ".." after a
// link climbs out of the link's target, as the kernel does), and a dangling
// symlink is followed to where it points. What does not exist yet is kept as
// written; a ".." climbing back out of it into real folders looks at the
// links there again.
#include <string>

#include "result.h"

namespace ormex::platform {

// `path` must be absolute.
Result<std::string> resolve_path(const std::string& path);

// A directory entry itself: its folder resolved, its own name kept. For
// removal, which takes a link away without touching its target.
Result<std::string> resolve_entry(const std::string& path);

// Joins a relative path under `base` (an absolute path is kept as it is).
std::string join_path(const std::string& base, const std::string& path);

std::string parent_of(const std::string& path);
std::string name_of(const std::string& path);

}  // namespace ormex::platform
