/*
 * Turns absolute paths into ones without links, "." or "..", walking from the root one component
 * at a time and starting over for each link's target. Components that do not exist stay as
 * written, so a path yet to be created resolves too. The helpers for parent, name and joining work
 * on the text alone.
 */
#include "path_resolve.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "error_text.h"

namespace ormex::platform {
namespace {

constexpr int kMaxLinks = 40;

// "/a//b/./" gives {a, b}; ".." stays, since what it means depends on the links before it.
std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

std::string child(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

Result<std::string> resolve_from(const std::string& path, int& links_left) {
  std::string current = "/";
  for (const std::string& part : split(path)) {
    if (part == "..") {
      // `current` is already resolved, so this climbs from a link's target: with /a linking to
      // /x/y, "/a/../b" is /x/b. The root is its own parent.
      current = parent_of(current);
      continue;
    }
    // Every component is looked at, even after a missing one: a ".." can
    // climb back out of what does not exist into real folders, where the
    // next name may be a link.
    std::string next = child(current, part);
    struct stat st {};
    if (lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // The count is shared by the nested calls, so a link to itself ends here at the 41st step.
      if (--links_left < 0) return fail(errno_text(ELOOP));
      // Some file systems, such as proc, report size 0 for a link.
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
      ssize_t n = readlink(next.c_str(), target.data(), target.size());
      if (n < 0) return fail(errno_text(errno));
      target.resize(static_cast<size_t>(n));
      // A relative target counts from the folder holding the link.
      auto resolved = resolve_from(target.front() == '/' ? target : child(current, target), links_left);
      if (!resolved) return resolved;
      current = resolved.value();
      continue;
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace

std::string parent_of(const std::string& path) {
  auto cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

std::string name_of(const std::string& path) {
  auto cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string join_path(const std::string& base, const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  if (path.empty()) return base;
  return base + "/" + path;
}

Result<std::string> resolve_path(const std::string& path) {
  if (path.empty() || path.front() != '/') return fail("The path \"" + path + "\" is not absolute.");
  if (path.find('\0') != std::string::npos) return fail("The path holds a NUL character.");
  int links_left = kMaxLinks;
  return resolve_from(path, links_left);
}

// Leaves a link in the last place unfollowed, so the result names the link itself. A path ending
// in ".." or naming the root has no such entry and is resolved whole.
Result<std::string> resolve_entry(const std::string& path) {
  if (path.empty() || path.front() != '/') return fail("The path \"" + path + "\" is not absolute.");
  auto parts = split(path);
  if (parts.empty() || parts.back() == "..") return resolve_path(path);
  std::string folder = "/";
  for (size_t i = 0; i + 1 < parts.size(); ++i) folder = child(folder, parts[i]);
  auto resolved = resolve_path(folder);
  if (!resolved) return resolved;
  return child(resolved.value(), parts.back());
}

}  // namespace ormex::platform
