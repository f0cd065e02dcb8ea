// POSIX path helpers without any host call, shared by both implementations of
// the path service (the front end runs the same code in Node and in the page).

function normalizeParts(parts: string[], absolute: boolean): string[] {
  const out: string[] = [];
  for (const part of parts) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (out.length > 0 && out[out.length - 1] !== "..") out.pop();
      else if (!absolute) out.push("..");
      continue;
    }
    out.push(part);
  }
  return out;
}

export function isAbsolute(path: string): boolean {
  return path.startsWith("/");
}

/** Collapses repeated separators, "." and ".." without touching the disk. */
export function normalize(path: string): string {
  if (path === "") return ".";
  const absolute = isAbsolute(path);
  const trailing = path.endsWith("/");
  const joined = normalizeParts(path.split("/"), absolute).join("/");
  if (absolute) return "/" + joined + (joined && trailing ? "/" : "");
  if (joined === "") return trailing ? "./" : ".";
  return joined + (trailing ? "/" : "");
}

export function join(...parts: string[]): string {
  const nonEmpty = parts.filter((p) => p !== "");
  if (nonEmpty.length === 0) return ".";
  return normalize(nonEmpty.join("/"));
}

function trimTrailing(path: string): string {
  let end = path.length;
  while (end > 1 && path[end - 1] === "/") end--;
  return path.slice(0, end);
}

export function basename(path: string): string {
  const trimmed = trimTrailing(path);
  if (trimmed === "/") return "";
  return trimmed.slice(trimmed.lastIndexOf("/") + 1);
}

export function dirname(path: string): string {
  if (path === "") return ".";
  const trimmed = trimTrailing(path);
  if (trimmed === "/") return "/";
  const cut = trimmed.lastIndexOf("/");
  if (cut < 0) return ".";
  if (cut === 0) return "/";
  return trimTrailing(trimmed.slice(0, cut));
}

/** The extension with its dot (".json"), or "" when the base name has none. */
export function extname(path: string): string {
  const base = basename(path);
  const dot = base.lastIndexOf(".");
  if (dot <= 0) return "";
  return base.slice(dot);
}
