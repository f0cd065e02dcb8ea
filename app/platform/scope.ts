// What the file, HTTP and opener services may reach. The host enforces the same
// rules in C++ (host/manifest/capability_set.*); the Node implementation uses
// this module so that front-end tests meet the same refusals as the real window.
//
// Paths given here are already absolute, normalised and resolved through the
// symlinks of their existing part: the caller resolves them before asking.

export type FsOp =
  | "copy"
  | "exists"
  | "mkdir"
  | "read_dir"
  | "read_file"
  | "read_text"
  | "read_text_lines"
  | "write_text"
  | "remove";

export interface ScopeFolders {
  config: string;
  data: string;
  localData: string;
  cache: string;
  log: string;
  home: string;
}

interface Rule {
  path: string;
  /** true: the folder and everything under it; false: this one path only. */
  tree: boolean;
}

export interface FsScope {
  allow: Rule[];
  deny: Rule[];
  perOp: Record<FsOp, Rule[]>;
}

/** The name of the key file that protects secrets where no Secret Service answers. */
export const SECRETS_KEY_FILE = "secrets.key";

export function fsScopeFor(f: ScopeFolders): FsScope {
  const tree = (path: string): Rule => ({ path, tree: true });
  return {
    allow: [tree(f.config), tree(f.data), tree(f.localData), tree(f.cache), tree(f.log)],
    // The web view's own data, and the fallback key of the secrets service.
    deny: [tree(f.localData + "/EBWebView"), { path: f.config + "/" + SECRETS_KEY_FILE, tree: false }],
    // Of the home folder only what a feature uses: the Codex credential file is
    // read. A file the owner picks in a dialog joins the scope by itself.
    perOp: {
      write_text: [tree(f.data), tree(f.config), tree(f.localData)],
      read_text: [tree(f.data), tree(f.config), tree(f.localData), { path: f.home + "/.codex/auth.json", tree: false }],
      copy: [tree(f.data), tree(f.localData)],
      mkdir: [tree(f.data), tree(f.config), tree(f.localData)],
      exists: [],
      read_dir: [],
      read_file: [],
      read_text_lines: [],
      remove: [],
    },
  };
}

function matches(rule: Rule, path: string): boolean {
  if (path === rule.path) return true;
  if (!rule.tree) return false;
  const prefix = rule.path.endsWith("/") ? rule.path : rule.path + "/";
  return path.startsWith(prefix);
}

/**
 * Whether `op` may touch `path`: an allow entry of the service-wide scope, of
 * the operation or of the picked paths admits it, and no deny entry refuses it.
 */
export function fsAllowed(scope: FsScope, op: FsOp, path: string, picked: Iterable<string> = []): boolean {
  if (scope.deny.some((r) => matches(r, path))) return false;
  if (scope.allow.some((r) => matches(r, path))) return true;
  if (scope.perOp[op].some((r) => matches(r, path))) return true;
  for (const p of picked) if (p === path) return true;
  return false;
}

export function fsRefusal(op: FsOp, path: string): string {
  return `Not allowed: fs.${op} may not reach "${path}".`;
}

/** A recursive removal of `folder`, which holds the denied `denied`. */
export function removalRefusal(folder: string, denied: string): string {
  return `Not allowed: fs.remove may not reach "${denied}" inside "${folder}"; nothing was removed.`;
}

/** Whether `path` is one of the five application folders or under one. */
export function inAppFolders(scope: FsScope, path: string): boolean {
  return scope.allow.some((r) => matches(r, path));
}

/** A write whose target inside the application folders is a symbolic link. */
export function linkRefusal(op: FsOp, path: string): string {
  return `Not allowed: fs.${op} does not write through the symbolic link "${path}" in the application folders; nothing was written.`;
}

/** Window labels that may call platform services. */
export function windowAllowed(label: string): boolean {
  return label === "main" || label.startsWith("company-");
}

export function windowRefusal(service: string, label: string): string {
  return `"${service}" is not allowed in the window "${label}": platform services are open only to the window "main" and company windows`;
}

/**
 * The HTTP allow-list ends in wildcards for every http and https address, so
 * in effect it admits any web address and nothing else.
 */
export function httpAllowed(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  return (parsed.protocol === "http:" || parsed.protocol === "https:") && parsed.hostname !== "";
}

export function httpRefusal(url: string): string {
  return `Not allowed: http.fetch may not reach "${url}".`;
}

const OPENER_SCHEMES = ["mailto:", "tel:", "http://", "https://"];

export function openerAllowed(url: string): boolean {
  const lower = url.toLowerCase();
  return OPENER_SCHEMES.some((s) => lower.startsWith(s));
}

export function openerRefusal(url: string): string {
  return `Not allowed: only mailto:, tel:, http: and https: addresses can be opened, not "${url}".`;
}
