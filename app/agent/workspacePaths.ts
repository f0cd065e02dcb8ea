// Where an employee's files live and how a path the model typed is placed
// inside them. Pure: nothing here touches the disk.
//
// A model-typed path never leaves the workspace. Separators are unified, "."
// and empty segments dropped and ".." resolved against the segments before
// it; a ".." that would climb above the workspace, an absolute path or a drive
// letter is refused with a text the model can act on, instead of being
// silently rewritten into some other file.

export const WORKSPACES_FOLDER = "Ormex Workspaces";

export type NormalisedPath = { ok: true; segments: string[] } | { ok: false; error: string };

function outside(path: string, why: string): NormalisedPath {
  return {
    ok: false,
    error: `Error: the path "${path}" is outside your workspace (${why}). Use a path relative to your workspace, like notes/todo.md.`,
  };
}

/** The segments of a model-typed path inside the workspace, or the refusal. */
export function normaliseWorkspacePath(path: string): NormalisedPath {
  const unified = path.replace(/\\/g, "/");
  if (unified.startsWith("/")) return outside(path, "absolute paths are not allowed");
  if (/^[A-Za-z]:/.test(unified)) return outside(path, "drive letters are not allowed");
  const segments: string[] = [];
  for (const seg of unified.split("/")) {
    if (seg === "" || seg === ".") continue;
    if (seg === "..") {
      if (segments.length === 0) return outside(path, `".." climbs above the workspace`);
      segments.pop();
      continue;
    }
    segments.push(seg);
  }
  return { ok: true, segments };
}

/** True when an id can name a folder of its own (no separators, not "." or ".."). */
export function isPlainSegment(id: string): boolean {
  return id !== "" && id !== "." && id !== ".." && !/[\\/\0]/.test(id) && !/^[A-Za-z]:/.test(id);
}

/** The workspace folder relative to the application-data folder. */
export function workspaceRoot(companyId: string, employeeId: string): string {
  if (!isPlainSegment(companyId) || !isPlainSegment(employeeId)) {
    throw new Error(`Invalid workspace owner: ${JSON.stringify(companyId)} / ${JSON.stringify(employeeId)}`);
  }
  return `${WORKSPACES_FOLDER}/${companyId}/${employeeId}`;
}

/** The data-folder-relative path of normalised segments (the folder itself when empty). */
export function joinWorkspace(root: string, segments: readonly string[]): string {
  return segments.length === 0 ? root : `${root}/${segments.join("/")}`;
}
