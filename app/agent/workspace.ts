// An employee's private folder: the file tools and terminal commands of the
// agent run here, through the platform's file service and the host command
// run_shell. Every path the model gives is confined to the folder (see
// workspacePaths.ts); symbolic links on the way are refused as well, since the
// file service would follow them out of the workspace.
import type { Platform } from "../platform";
import { WORKSPACES_FOLDER, joinWorkspace, normaliseWorkspacePath, workspaceRoot } from "./workspacePaths";

export const READ_LIMIT = 20000;

/** Whose workspace, in which company, through which platform. */
export interface WorkspaceRef {
  platform: Platform;
  companyId: string;
  employeeId: string;
}

const APP_DATA = { baseDir: "appData" } as const;

type Resolved = { ok: true; rel: string; segments: string[] } | { ok: false; error: string };

/** The data-folder-relative path of a model-typed path, or its refusal text. */
export function workspacePath(ws: WorkspaceRef, path = ""): Resolved {
  const norm = normaliseWorkspacePath(path);
  if (!norm.ok) return norm;
  return { ok: true, rel: joinWorkspace(workspaceRoot(ws.companyId, ws.employeeId), norm.segments), segments: norm.segments };
}

/** The absolute workspace folder, by the platform's path rules. */
export async function workspaceFolder(ws: WorkspaceRef): Promise<string> {
  const base = await ws.platform.path.baseDir("appData");
  return ws.platform.path.join(base, WORKSPACES_FOLDER, ws.companyId, ws.employeeId);
}

export async function ensureWorkspace(ws: WorkspaceRef): Promise<void> {
  const root = workspaceRoot(ws.companyId, ws.employeeId);
  if (!(await ws.platform.fs.exists(root, APP_DATA))) {
    await ws.platform.fs.mkdir(root, { ...APP_DATA, recursive: true });
  }
}

/**
 * The first symbolic link on the way from the workspaces folder to the path,
 * as a text for the model, or null. Walks only the part that exists.
 */
async function linkOnTheWay(ws: WorkspaceRef, segments: readonly string[]): Promise<string | null> {
  const steps = [ws.companyId, ws.employeeId, ...segments];
  let parent = WORKSPACES_FOLDER;
  for (const [i, name] of steps.entries()) {
    let entries;
    try {
      entries = await ws.platform.fs.readDir(parent, APP_DATA);
    } catch {
      return null; // nothing further exists, so nothing further can be a link
    }
    const entry = entries.find((e) => e.name === name);
    if (!entry) return null;
    if (entry.isSymlink) return i < 2 ? "your workspace folder" : segments.slice(0, i - 1).join("/");
    parent = `${parent}/${name}`;
  }
  return null;
}

/** The resolved path when the model may use it, else the refusal text. */
async function confined(ws: WorkspaceRef, path: string): Promise<Resolved> {
  const resolved = workspacePath(ws, path);
  if (!resolved.ok) return resolved;
  const link = await linkOnTheWay(ws, resolved.segments);
  if (link !== null) {
    return {
      ok: false,
      error: `Error: the path "${path}" goes through a symbolic link (${link}); links are not followed in your workspace.`,
    };
  }
  return resolved;
}

export async function writeWorkspaceFile(ws: WorkspaceRef, path: string, content: string): Promise<string> {
  const target = await confined(ws, path);
  if (!target.ok) return target.error;
  if (target.segments.length === 0) {
    return `Error: "${path}" names your workspace folder itself. Give the file a name, like notes/todo.md.`;
  }
  await ensureWorkspace(ws);
  if (target.segments.length > 1) {
    const parent = joinWorkspace(workspaceRoot(ws.companyId, ws.employeeId), target.segments.slice(0, -1));
    // A folder that can't be made shows up as the write's own failure below.
    await ws.platform.fs.mkdir(parent, { ...APP_DATA, recursive: true }).catch(() => undefined);
  }
  await ws.platform.fs.writeTextFile(target.rel, content, APP_DATA);
  return `Wrote ${content.length} characters to ${path}.`;
}

export async function readWorkspaceFile(ws: WorkspaceRef, path: string): Promise<string> {
  const target = await confined(ws, path);
  if (!target.ok) return target.error;
  try {
    const text = await ws.platform.fs.readTextFile(target.rel, APP_DATA);
    return cutAtCharBoundary(text, READ_LIMIT);
  } catch {
    return `Error: file ${path} not found or not readable.`;
  }
}

export async function listWorkspaceFiles(ws: WorkspaceRef, path = ""): Promise<string> {
  const target = await confined(ws, path);
  if (!target.ok) return target.error;
  try {
    await ensureWorkspace(ws);
    const entries = await ws.platform.fs.readDir(target.rel, APP_DATA);
    if (entries.length === 0) return "(empty)";
    return entries.map((e) => (e.isDirectory ? `${e.name}/` : e.name)).join("\n");
  } catch {
    return "(empty)";
  }
}

/** Runs a command line in the workspace; `env` reaches that command only. */
export async function runWorkspaceCommand(
  ws: WorkspaceRef,
  command: string,
  env: ReadonlyMap<string, string> = new Map(),
): Promise<string> {
  await ensureWorkspace(ws);
  const cwd = await workspaceFolder(ws);
  return ws.platform.invoke<string>("run_shell", { command, cwd, extraEnv: [...env.entries()] });
}

/** The first `limit` characters, without leaving half of a surrogate pair at the end. */
export function cutAtCharBoundary(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const code = text.charCodeAt(limit - 1);
  const end = code >= 0xd800 && code <= 0xdbff ? limit - 1 : limit;
  return text.slice(0, end);
}
