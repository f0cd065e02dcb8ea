// Resolves a path the way the kernel will when it is used: "." and repeated
// separators dropped, every existing component's symlinks followed (".." then
// climbs out of the real folder, not the link), and a dangling symlink
// followed to its target. What does not exist yet is kept as written; a ".."
// climbing back out of it into real folders looks at the links there again.
import { lstat, readlink, realpath } from "node:fs/promises";

import { dirname, isAbsolute } from "../pathops";

const MAX_LINKS = 40;

async function resolveFrom(path: string, linksLeft: number): Promise<string> {
  let current = "/";
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      current = dirname(current);
      continue;
    }
    // Every component is looked at, even after a missing one: a ".." can climb
    // back out of what does not exist into real folders, where the next name
    // may be a link.
    const next = current === "/" ? `/${part}` : `${current}/${part}`;
    try {
      current = await realpath(next);
      continue;
    } catch {
      const target = await danglingTarget(next);
      if (target !== null) {
        if (linksLeft <= 0) throw new Error(`Too many levels of symbolic links (os error 40)`);
        const absolute = isAbsolute(target) ? target : `${current}/${target}`;
        current = await resolveFrom(absolute, linksLeft - 1);
        continue;
      }
    }
    current = next;
  }
  return current;
}

async function danglingTarget(path: string): Promise<string | null> {
  try {
    const st = await lstat(path);
    return st.isSymbolicLink() ? await readlink(path) : null;
  } catch {
    return null;
  }
}

/** The resolved form of an absolute path (see above). */
export function resolvePath(path: string): Promise<string> {
  return resolveFrom(path, MAX_LINKS);
}

/** The path of a directory entry itself: its folder resolved, its own name kept (for removal of a link). */
export async function resolveEntry(path: string): Promise<string> {
  const parts = path.split("/").filter((p) => p !== "" && p !== ".");
  const last = parts[parts.length - 1];
  if (last === undefined || last === "..") return resolvePath(path);
  const folder = await resolvePath("/" + parts.slice(0, -1).join("/"));
  return folder === "/" ? `/${last}` : `${folder}/${last}`;
}
