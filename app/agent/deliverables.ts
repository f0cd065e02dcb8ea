// Which deliverables of a task a reviewer may receive, and under which names.
// A deliverable is read only from inside the workspace of the employee who
// registered it: the attachment's path is whatever the model typed, so an
// absolute path or one that climbs out with ".." would otherwise copy any
// file the program can read (keys, other companies' data) to the reviewer.

/**
 * A path is absolute when it starts with "/", with a drive letter, ":" and a
 * separator, or with two backslashes (a Windows network path).
 */
export function isAbsolutePath(path: string): boolean {
  return path.startsWith("/") || path.startsWith("\\\\") || /^[A-Za-z]:[\\/]/.test(path);
}

/** The last segment of a path split at "/" or "\" (may be empty). */
export function lastSegment(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? "";
}

/**
 * The workspace-relative segments of a deliverable's path, or null when the
 * path must not be read: absolute paths, drive-relative paths ("C:x"), paths
 * with a ".." segment, and paths that name no file at all. Separators are
 * unified and empty and "." segments dropped.
 */
export function deliverableSegments(path: string): string[] | null {
  if (isAbsolutePath(path) || /^[A-Za-z]:/.test(path)) return null;
  const segments: string[] = [];
  for (const seg of path.split(/[\\/]/)) {
    if (seg === "" || seg === ".") continue;
    if (seg === "..") return null;
    segments.push(seg);
  }
  return segments.length > 0 ? segments : null;
}

/**
 * The name a copy gets in the reviewer's review folder: the attachment's name,
 * else the last segment of its path, else "file". Only a plain file name is
 * accepted, so a stored name cannot place the copy outside that folder.
 */
export function reviewCopyName(attachment: { name?: string | null; path: string }): string {
  for (const candidate of [attachment.name ?? "", attachment.path]) {
    const name = lastSegment(candidate);
    if (name !== "" && name !== "." && name !== "..") return name;
  }
  return "file";
}
