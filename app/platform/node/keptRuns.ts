// The keyed runs of JSON writes, for the Node file service: it writes a text
// whole, so it keeps the last write's runs of each file as text, beside what
// it knows of the file that write made, and puts a write built on it back
// together from them. The host keeps only where each run lies in the file.
import * as fsp from "node:fs/promises";

import { BUILT_ON_GONE } from "../constants";
import type { JsonToWrite, JsonWriteOptions, KeyedPiece } from "../types";

interface Written {
  id: string;
  /** The file the write made: replaced or changed since, its runs are not those. */
  file: string;
  runs: Map<string, string>;
}

async function fileIdentity(path: string): Promise<string> {
  const st = await fsp.stat(path, { bigint: true }).catch(() => null);
  return st ? `${st.dev}:${st.ino}:${st.size}:${st.mtimeNs}` : "";
}

async function* piecesOf(compact: JsonToWrite): AsyncGenerator<string | KeyedPiece> {
  if (typeof compact === "string") yield compact;
  else yield* compact as Iterable<string | KeyedPiece> | AsyncIterable<string | KeyedPiece>;
}

export class KeptRuns {
  private readonly last = new Map<string, Written>();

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

  /** Keeps the runs of a write that has replaced the file, when the write was named. */
  async written(path: string, id: string | undefined, runs: Map<string, string>): Promise<void> {
    if (id !== undefined) this.last.set(path, { id, file: await fileIdentity(path), runs });
  }
}
