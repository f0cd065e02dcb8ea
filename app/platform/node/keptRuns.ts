// The keyed runs of JSON writes, for the Node file service: it writes a text
// whole, so it keeps the last write's runs of each file as text, beside what
// it knows of the file that write made, and puts a write built on it back
// together from them. The host keeps only where each run lies in the file.
// A file read with keyed blocks stands for such a write likewise.
import * as fsp from "node:fs/promises";

import { BUILT_ON_GONE } from "../constants";
import type { JsonToWrite, JsonWriteOptions, KeyedPiece } from "../types";

interface Written {
  id: string;
  /** The file the write made: replaced or changed since, its runs are not those. */
  file: string;
  runs: Map<string, string>;
}

export async function fileIdentity(path: string): Promise<string> {
  const st = await fsp.stat(path, { bigint: true }).catch(() => null);
  return st ? `${st.dev}:${st.ino}:${st.size}:${st.mtimeNs}` : "";
}

async function* piecesOf(compact: JsonToWrite): AsyncGenerator<string | KeyedPiece> {
  if (typeof compact === "string") yield compact;
  else yield* compact as Iterable<string | KeyedPiece> | AsyncIterable<string | KeyedPiece>;
}

export class KeptRuns {
  private readonly last = new Map<string, Written>();
  private reads = 0;

  /**
   * The whole compact text of a write of `path`, each piece without text
   * replaced by its run as the write `builtOn` names wrote it. Whatever this
   * path kept goes: a later write builds only on the one that follows.
   */
  async join(path: string, compact: JsonToWrite, opts: JsonWriteOptions | undefined): Promise<{ text: string; runs: Map<string, string> }> {
    const base = this.last.get(path);
    this.last.delete(path);
    const usable = base !== undefined && base.id === opts?.builtOn && base.file === (await fileIdentity(path)) ? base : undefined;
    const texts: string[] = [];
    const runs = new Map<string, string>();
    let runKey: string | undefined;
    for await (const piece of piecesOf(compact)) {
      if (typeof piece === "string") {
        texts.push(piece);
        runKey = undefined;
        continue;
      }
      const text = piece.text ?? usable?.runs.get(piece.key);
      if (text === undefined) throw new Error(BUILT_ON_GONE);
      if (piece.key !== runKey && runs.has(piece.key)) throw new Error(`the key "${piece.key}" names two runs of this text; nothing was written`);
      runs.set(piece.key, (piece.key === runKey ? runs.get(piece.key)! : "") + text);
      runKey = piece.text === undefined ? undefined : piece.key;
      texts.push(text);
    }
    return { text: texts.join(""), runs };
  }

  /**
   * Keeps the runs of a JSON file as just read (its value parsed, not yet
   * touched), as a write keys them: the elements of each array directly
   * inside the root object in blocks of `blockRecords`. The name a write
   * built on it gives, unless the file changed since `identity` was taken.
   */
  async read(path: string, value: unknown, blockRecords: number, identity: string): Promise<string | undefined> {
    if (identity === "" || identity !== (await fileIdentity(path))) return undefined;
    if (value === null || typeof value !== "object" || Array.isArray(value)) return undefined;
    const runs = new Map<string, string>();
    try {
      for (const [member, list] of Object.entries(value)) {
        if (!Array.isArray(list)) continue;
        for (let start = 0; start < list.length; start += blockRecords) {
          const members = JSON.stringify(list.slice(start, start + blockRecords)).slice(1, -1);
          runs.set(`${JSON.stringify(member)}#${start / blockRecords}`, (start > 0 ? "," : "") + members);
        }
      }
    } catch {
      return undefined; // nested too deep for JSON.stringify: the page cannot write it back either
    }
    const id = `read-${++this.reads}`;
    this.last.set(path, { id, file: identity, runs });
    return id;
  }

  /** Keeps the runs of a write that has replaced the file, when the write was named. */
  async written(path: string, id: string | undefined, runs: Map<string, string>): Promise<void> {
    if (id !== undefined) this.last.set(path, { id, file: await fileIdentity(path), runs });
  }
}
