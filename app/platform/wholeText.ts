import { BUILT_ON_GONE } from "./constants";
import type { JsonToWrite, KeyedPiece } from "./types";

/**
 * A text given to writeTextFile or writeJsonFile, joined into one string
 * (where it is written whole, as from Node). A piece that stands for a run of
 * an earlier write has no text here: the write cannot build on anything.
 */
export async function wholeText(text: JsonToWrite): Promise<string> {
  if (typeof text === "string") return text;
  const pieces: string[] = [];
  for await (const piece of text as Iterable<string | KeyedPiece> | AsyncIterable<string | KeyedPiece>) {
    const t = typeof piece === "string" ? piece : piece.text;
    if (t === undefined) throw new Error(BUILT_ON_GONE);
    pieces.push(t);
  }
  return pieces.join("");
}
