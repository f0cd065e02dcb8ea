// The file service over the host's fs.* calls.
import type { BaseDir, DirEntry, FsOptions, FsService } from "../types";
import { fromBase64 } from "./base64";
import { invoke } from "./bridge";

function at(path: string, opts?: FsOptions): Record<string, unknown> {
  return opts?.baseDir ? { path, baseDir: opts.baseDir } : { path };
}

/** The longest text sent in one message (in UTF-16 code units, about 2 MB). */
export const PIECE_LENGTH = 1 << 20;

/** The text cut into pieces of at most `length`, never between the two halves of a surrogate pair. */
export function textPieces(text: string, length: number): string[] {
  const out: string[] = [];
  let start = 0;
  while (start < text.length) {
    let end = Math.min(start + length, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && end - start > 1 && last >= 0xd800 && last <= 0xdbff) end--;
    out.push(text.slice(start, end));
    start = end;
  }
  return out;
}

/**
 * The given pieces regrouped into messages of `length` (the last one shorter),
 * cut as textPieces cuts a text: a pair split between two pieces is whole again.
 * Made one at a time, so that the page runs between them.
 */
export function* messagesOf(pieces: readonly string[], length: number): Generator<string> {
  let pending = "";
  for (const piece of pieces) {
    pending += piece;
    if (pending.length < length) continue;
    const cut = textPieces(pending, length);
    pending = cut.pop() ?? "";
    yield* cut;
  }
  if (pending !== "") yield pending;
}

export function createWebkitFs(): FsService {
  return {
    exists: (path, opts) => invoke<boolean>("fs.exists", at(path, opts)),
    async mkdir(path, opts) {
      await invoke("fs.mkdir", { ...at(path, opts), recursive: opts?.recursive ?? false });
    },
    readDir: (path, opts) => invoke<DirEntry[]>("fs.read_dir", at(path, opts)),
    async readFile(path, opts) {
      return fromBase64(await invoke<string>("fs.read_file", at(path, opts)));
    },
    readTextFile: (path, opts) => invoke<string>("fs.read_text", at(path, opts)),
    async readTextFileLines(path, opts) {
      const lines = await invoke<string[]>("fs.read_text_lines", at(path, opts));
      return (async function* () {
        yield* lines;
      })();
    },
    async writeTextFile(path, text, opts) {
      // A text is one call (the bridge refuses one beyond its limits); pieces
      // are regrouped into messages far below them.
      if (typeof text === "string") {
        await invoke("fs.write_text", { ...at(path, opts), text });
        return;
      }
      const messages = messagesOf(text, PIECE_LENGTH);
      let current = messages.next();
      let following = messages.next();
      if (following.done) {
        await invoke("fs.write_text", { ...at(path, opts), text: current.done ? "" : current.value });
        return;
      }
      // One message of a whole company's file holds the page while it is
      // packed, and may pass the bridge's limit; in pieces, the page runs
      // between them. The host writes the
      // file, atomically, once the last piece is in.
      const id = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
      for (let index = 0; !current.done; index++) {
        const piece = { id, index, last: !!following.done };
        await invoke("fs.write_text", { ...at(path, opts), text: current.value, piece });
        current = following;
        if (!following.done) following = messages.next();
      }
    },
    async copyFile(from, to, opts?: { fromPathBaseDir?: BaseDir; toPathBaseDir?: BaseDir }) {
      const args: Record<string, unknown> = { from, to };
      if (opts?.fromPathBaseDir) args.fromBaseDir = opts.fromPathBaseDir;
      if (opts?.toPathBaseDir) args.toBaseDir = opts.toPathBaseDir;
      await invoke("fs.copy", args);
    },
    async remove(path, opts) {
      await invoke("fs.remove", { ...at(path, opts), recursive: opts?.recursive ?? false });
    },
  };
}
