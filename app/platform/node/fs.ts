// The file service for Node: the host's scope rules and atomic writes on
// node:fs/promises.
import { randomBytes } from "node:crypto";
import { createReadStream } from "node:fs";
import * as fsp from "node:fs/promises";

import { basename, dirname, isAbsolute, join } from "../pathops";
import { fsAllowed, fsRefusal, inAppFolders, linkRefusal, removalRefusal, type FsOp, type FsScope } from "../scope";
import type { BaseDir, DirEntry, FsOptions, FsService, JsonElementVisitor, JsonReadOptions, JsonToWrite, JsonWriteOptions, TextToWrite } from "../types";
import { wholeText } from "../wholeText";
import { refuseOverLimits, systemErrorText } from "./errors";
import { KeptRuns, fileIdentity } from "./keptRuns";
import { resolveEntry, resolvePath } from "./resolve";

export interface FsContext {
  scope: FsScope;
  picked: Set<string>;
  baseDir(dir: BaseDir): string;
  /** Throws the window refusal when the calling window may not use the service. */
  guard(service: string): void;
}

async function sys<T>(work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (err) {
    throw new Error(systemErrorText(err));
  }
}

const SUFFIX_DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz";
/** ".<name>.<ten of SUFFIX_DIGITS>.tmp", the temporary name of atomicWrite. */
const TEMP_NAME = /^\..+\.[0-9a-z]{10}\.tmp$/;
/** A temporary file this old is no write in progress: a killed writer left it. */
const LEFTOVER_AGE_MS = 60_000;

function randomSuffix(): string {
  return [...randomBytes(10)].map((b) => SUFFIX_DIGITS[b % 36]).join("");
}

/**
 * Temporary files of writers killed before their rename. Only plain files of
 * the writer's own pattern, and only old ones: a young one may be another
 * writer's work in progress.
 */
async function removeLeftovers(folder: string): Promise<void> {
  const names = await fsp.readdir(folder).catch(() => [] as string[]);
  const now = Date.now();
  for (const name of names.filter((n) => TEMP_NAME.test(n))) {
    const path = join(folder, name);
    const st = await fsp.lstat(path).catch(() => null);
    if (st?.isFile() && now - st.mtimeMs >= LEFTOVER_AGE_MS) await fsp.unlink(path).catch(() => undefined);
  }
}

/** Writes through a temporary file in the same folder, flushed and renamed over the target. */
export async function atomicWrite(target: string, data: string | Uint8Array): Promise<void> {
  const folder = dirname(target);
  await removeLeftovers(folder);
  const temp = join(folder, `.${basename(target)}.${randomSuffix()}.tmp`);
  let mode: number | undefined;
  try {
    mode = (await fsp.stat(target)).mode & 0o7777;
  } catch {
    mode = undefined;
  }
  const handle = await fsp.open(temp, "wx", mode ?? 0o666);
  try {
    try {
      await handle.writeFile(data);
      await handle.sync();
    } finally {
      await handle.close();
    }
    if (mode !== undefined) await fsp.chmod(temp, mode);
    await fsp.rename(temp, target);
  } catch (err) {
    await fsp.rm(temp, { force: true }).catch(() => undefined);
    throw err;
  }
  const dir = await fsp.open(folder, "r").catch(() => null);
  if (dir) await dir.sync().catch(() => undefined).finally(() => dir.close());
}

/** The host's words for a text given to writeJsonFile that does not parse. */
const NOT_COMPLETE_JSON = "The text to write is not complete JSON.";

export function createNodeFs(ctx: FsContext): FsService {
  const kept = new KeptRuns();
  function absolute(path: string, baseDir?: BaseDir): string {
    if (baseDir) return isAbsolute(path) ? path : join(ctx.baseDir(baseDir), path);
    if (!isAbsolute(path)) throw new Error(`The path "${path}" is relative and no base folder was given.`);
    return path;
  }

  /**
   * How an operation treats a link in the last component: reads follow it,
   * removal takes the link itself, and writes refuse it inside the
   * application folders, so that a planted link cannot carry data out.
   */
  type LastLink = "follow" | "entry" | "refuse";

  async function checked(op: FsOp, path: string, baseDir?: BaseDir, last: LastLink = "follow"): Promise<string> {
    ctx.guard(`fs.${op}`);
    const abs = absolute(path, baseDir);
    if (last === "refuse") {
      const entry = await resolveEntry(abs);
      const st = await fsp.lstat(entry).catch(() => null);
      if (st?.isSymbolicLink() && inAppFolders(ctx.scope, entry)) throw new Error(linkRefusal(op, entry));
    }
    const resolved = last === "entry" ? await resolveEntry(abs) : await resolvePath(abs);
    if (!fsAllowed(ctx.scope, op, resolved, ctx.picked)) throw new Error(fsRefusal(op, resolved));
    return resolved;
  }

  /** The first entry under `folder` that the scope denies; links are not followed. */
  async function deniedInside(folder: string): Promise<string | null> {
    for (const entry of await sys(() => fsp.readdir(folder, { withFileTypes: true }))) {
      const path = join(folder, entry.name);
      if (!fsAllowed(ctx.scope, "remove", path)) return path;
      if (entry.isDirectory()) {
        const denied = await deniedInside(path);
        if (denied !== null) return denied;
      }
    }
    return null;
  }

  /** The text of the file at the resolved, checked path `p` (invalid UTF-8 replaced). */
  async function textAt(p: string): Promise<string> {
    return new TextDecoder().decode(await sys(() => fsp.readFile(p)));
  }

  async function readTextFile(path: string, opts?: FsOptions): Promise<string> {
    return textAt(await checked("read_text", path, opts?.baseDir));
  }

  /** Where a text is written, once it is within the limits of a call and the scope allows it. */
  async function writeTarget(path: string, text: JsonToWrite, opts?: FsOptions): Promise<string> {
    // A text goes to the host as one call, within its limits; pieces go one
    // message at a time (app/platform/webkit/fs.ts), each far below them.
    refuseOverLimits({ path, text: typeof text === "string" ? text : "", ...opts });
    return checked("write_text", path, opts?.baseDir, "refuse");
  }

  return {
    async exists(path: string, opts?: FsOptions) {
      const p = await checked("exists", path, opts?.baseDir);
      try {
        await fsp.stat(p);
        return true;
      } catch (err) {
        const code = (err as NodeJS.ErrnoException).code;
        if (code === "ENOENT" || code === "ENOTDIR") return false;
        throw new Error(systemErrorText(err));
      }
    },

    async mkdir(path: string, opts?: FsOptions & { recursive?: boolean }) {
      const p = await checked("mkdir", path, opts?.baseDir);
      await sys(() => fsp.mkdir(p, { recursive: opts?.recursive ?? false }).then(() => undefined));
    },

    async readDir(path: string, opts?: FsOptions): Promise<DirEntry[]> {
      const p = await checked("read_dir", path, opts?.baseDir);
      const entries = await sys(() => fsp.readdir(p, { withFileTypes: true }));
      return entries
        .map((e) => ({ name: e.name, isFile: e.isFile(), isDirectory: e.isDirectory(), isSymlink: e.isSymbolicLink() }))
        .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    },

    async readFile(path: string, opts?: FsOptions) {
      const p = await checked("read_file", path, opts?.baseDir);
      return new Uint8Array(await sys(() => fsp.readFile(p)));
    },

    readTextFile,

    async readJsonFile(path: string, opts?: JsonReadOptions, eachElement?: JsonElementVisitor) {
      const p = await checked("read_text", path, opts?.baseDir);
      const blocks = opts?.keyedBlocks;
      const identity = blocks ? await fileIdentity(p) : "";
      const value: unknown = JSON.parse(await textAt(p));
      // The runs are the file's: kept before anything is shown the value, which may alter it.
      const id = blocks ? await kept.read(p, value, blocks.blockRecords, identity) : undefined;
      // Parsed whole here: every array is shown once the value is there.
      if (eachElement && value !== null && typeof value === "object" && !Array.isArray(value)) {
        const members = value as Record<string, unknown>;
        for (const member of Object.keys(members)) {
          const list = members[member];
          if (Array.isArray(list)) for (const element of list) eachElement(member, element, list);
        }
      }
      if (id !== undefined) blocks!.named(id);
      return value;
    },

    async readTextFileLines(path: string, opts?: FsOptions) {
      const p = await checked("read_text_lines", path, opts?.baseDir);
      await sys(() => fsp.access(p));
      return (async function* lines() {
        const decoder = new TextDecoder();
        let rest = "";
        const cut = (line: string) => (line.endsWith("\r") ? line.slice(0, -1) : line);
        for await (const chunk of createReadStream(p)) {
          rest += decoder.decode(chunk as Buffer, { stream: true });
          let at: number;
          while ((at = rest.indexOf("\n")) >= 0) {
            yield cut(rest.slice(0, at));
            rest = rest.slice(at + 1);
          }
        }
        rest += decoder.decode();
        if (rest !== "") yield cut(rest);
      })();
    },

    async writeTextFile(path: string, text: TextToWrite, opts?: FsOptions) {
      const p = await writeTarget(path, text, opts);
      const whole = await wholeText(text);
      await sys(() => atomicWrite(p, whole));
    },

    async writeJsonFile(path: string, compact: JsonToWrite, opts?: JsonWriteOptions) {
      const p = await writeTarget(path, compact, opts);
      const { text, runs } = await kept.join(p, compact, opts);
      let value: unknown;
      try {
        value = JSON.parse(text);
      } catch {
        throw new Error(NOT_COMPLETE_JSON);
      }
      await sys(() => atomicWrite(p, JSON.stringify(value, null, 2)));
      await kept.written(p, opts?.id, runs);
    },

    async copyFile(from: string, to: string, opts?: { fromPathBaseDir?: BaseDir; toPathBaseDir?: BaseDir }) {
      const src = await checked("copy", from, opts?.fromPathBaseDir);
      const dst = await checked("copy", to, opts?.toPathBaseDir, "refuse");
      const bytes = await sys(() => fsp.readFile(src));
      await sys(() => atomicWrite(dst, bytes));
    },

    async remove(path: string, opts?: FsOptions & { recursive?: boolean }) {
      const p = await checked("remove", path, opts?.baseDir, "entry");
      const st = await sys(() => fsp.lstat(p));
      if (st.isDirectory()) {
        if (opts?.recursive) {
          const denied = await deniedInside(p);
          if (denied !== null) throw new Error(removalRefusal(p, denied));
        }
        await sys(() => (opts?.recursive ? fsp.rm(p, { recursive: true }) : fsp.rmdir(p)));
      } else {
        await sys(() => fsp.unlink(p));
      }
    },
  };
}
