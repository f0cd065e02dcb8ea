// Compact JSON of a company's data, made a run of records at a time with a
// pause for the page whenever a slice of work has run long: one JSON.stringify
// of a large company holds the page for the better part of a second, and so
// does joining its pieces into one string. The text is handed on slice by
// slice as it is made, so that the file service sends and writes the first
// pieces while the later ones are still being made, and the page never holds
// the whole text at once. Joined, the pieces are exactly JSON.stringify(value)
// (the file service's writeJsonFile lays it out in two spaces on the far
// side). The data is immutable (a change replaces the records it touches), so
// the pauses cannot tear what is being written.
//
// For the same reason a record that is the same object as at the last write
// has the same text. Asked to keep them, the records of each collection are
// keyed in blocks of a fixed number, and a block whose records are all the
// same objects as in the write this one builds on is not made again: its
// piece names the block, and the file service takes its text from that write.
import type { KeyedPiece } from "../platform/types";

/** Work between two pauses, in milliseconds. */
export const SLICE_MS = 8;
/** Work of one JSON.stringify over a run of records, in milliseconds: runs grow or shrink toward it. */
const RUN_MS = 2;
/** The most records stringified in one run. */
const LONGEST_RUN = 4096;
/** Records of a collection keyed as one block: a change makes its block's text again, and the rest is taken as it was. */
export const BLOCK_RECORDS = 256;

type Json = unknown;

/**
 * One turn of the event loop, in which the page handles input and draws. A
 * message rather than a timer: clocks that tests stop do not hold it.
 */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

function isPlainObject(v: Json): v is Record<string, Json> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// A value JSON leaves out of an object.
function isSkipped(v: Json): boolean {
  return v === undefined || typeof v === "function" || typeof v === "symbol";
}

// Collections are written member by member; records are stringified in runs.
// A value with its own toJSON is left to JSON.stringify whole.
function isCollection(v: Json, depth: number): boolean {
  if (typeof v !== "object" || v === null || typeof (v as { toJSON?: unknown }).toJSON === "function") return false;
  if (Array.isArray(v)) return true;
  return depth === 0 || Object.values(v).every((m) => Array.isArray(m));
}

/** Members of an array as JSON writes them between its brackets. Members JSON leaves out are written as null, as in any array. */
function membersText(run: Json[]): string {
  return JSON.stringify(run).slice(1, -1);
}

/** The blocks of one write: key → the records it holds. */
export type Blocks = Map<string, readonly Json[]>;

export interface JsonPiecesOptions {
  pause?: () => Promise<void>;
  sliceMs?: number;
  /** Filled with the blocks of this text, for the next write to build on; without it nothing is keyed. */
  kept?: Blocks;
  /** The blocks of the write this one builds on: a block whose records are all the same objects is left out. */
  previous?: ReadonlyMap<string, readonly Json[]>;
}

/**
 * The blocks of `list`, an array directly inside the root object under
 * `member`, keyed as a write keys them: for the next write to build on the
 * file the records were just read from. A block with a record in `changed`
 * (altered since it was read) is left out.
 */
export function blocksAsRead(member: string, list: readonly Json[], changed: ReadonlySet<unknown>, into: Blocks): void {
  const path = JSON.stringify(member);
  for (let start = 0; start < list.length; start += BLOCK_RECORDS) {
    const records = list.slice(start, start + BLOCK_RECORDS);
    if (changed.size > 0 && records.some((r) => changed.has(r))) continue;
    into.set(`${path}#${start / BLOCK_RECORDS}`, records);
  }
}

function sameRecords(a: readonly Json[] | undefined, b: readonly Json[]): boolean {
  if (a === undefined || a.length !== b.length) return false;
  for (let i = 0; i < b.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * The text of JSON.stringify(value) in pieces, each the work of about one
 * slice, with a pause before each further slice.
 */
export function jsonTextPieces(value: Json, options?: JsonPiecesOptions & { kept?: undefined }): AsyncGenerator<string>;
export function jsonTextPieces(value: Json, options: JsonPiecesOptions): AsyncGenerator<string | KeyedPiece>;
export async function* jsonTextPieces(
  value: Json,
  { pause = yieldToPage, sliceMs = SLICE_MS, kept, previous }: JsonPiecesOptions = {},
): AsyncGenerator<string | KeyedPiece> {
  if (!isPlainObject(value)) {
    yield JSON.stringify(value);
    return;
  }
  // The text made in this slice, handed on as one string at the pause (one
  // step of the async generator per slice, not per piece).
  let made: string[] = [];
  let sliceStart = performance.now();
  let runLength = 1;
  const sliceDone = () => performance.now() - sliceStart >= sliceMs;
  const handOn = (): string => {
    const text = made.join("");
    made = [];
    return text;
  };

  const adapt = (n: number, took: number) => {
    if (n === runLength) runLength = Math.max(1, Math.min(LONGEST_RUN, Math.floor((n * RUN_MS) / Math.max(took, 0.05))));
  };
  async function* pauseIfDone(key?: string): AsyncGenerator<string | KeyedPiece> {
    if (!sliceDone()) return;
    const text = handOn();
    yield key === undefined ? text : { key, text };
    await pause();
    sliceStart = performance.now();
  }

  // The block of records that starts at `start`, when the array is keyed there: none of them a collection
  // (records written before as a block were not, and are the same objects).
  function blockAt(v: Json[], start: number, depth: number, path: string) {
    if (kept === undefined || start % BLOCK_RECORDS !== 0) return null;
    const key = `${path}#${start / BLOCK_RECORDS}`;
    const records = v.slice(start, start + BLOCK_RECORDS);
    const unchanged = sameRecords(previous?.get(key), records);
    if (!unchanged && records.some((r) => isCollection(r, depth + 1))) return null;
    return { key, records, unchanged, end: start + records.length };
  }

  // The text of records [start, end) of `v`, with the comma before them, in runs.
  async function* writeBlock(v: Json[], start: number, end: number, key: string): AsyncGenerator<string | KeyedPiece> {
    for (let i = start; i < end; ) {
      const runEnd = Math.min(end, i + runLength);
      const t0 = performance.now();
      if (i > 0) made.push(",");
      made.push(membersText(v.slice(i, runEnd)));
      adapt(runEnd - i, performance.now() - t0);
      i = runEnd;
      if (i < end) yield* pauseIfDone(key);
    }
    yield { key, text: handOn() };
  }

  // Yields the text made so far at each pause; `made` collects the rest.
  async function* write(v: Json, depth: number, path: string): AsyncGenerator<string | KeyedPiece> {
    if (!isCollection(v, depth)) {
      made.push(membersText([v]));
      return;
    }
    if (Array.isArray(v)) {
      if (v.length === 0) {
        made.push("[]");
        return;
      }
      made.push("[");
      let i = 0;
      while (i < v.length) {
        const block = blockAt(v, i, depth, path);
        if (block !== null) {
          if (made.length > 0) yield handOn();
          kept!.set(block.key, block.records);
          if (block.unchanged) yield { key: block.key };
          else yield* writeBlock(v, i, block.end, block.key);
          i = block.end;
          yield* pauseIfDone();
          continue;
        }
        if (i > 0) made.push(",");
        if (isCollection(v[i], depth + 1)) {
          yield* write(v[i], depth + 1, `${path}[${i}]`);
          i++;
        } else {
          // A run of records that are not collections, as long as fits the run's time (and within its block, when keyed).
          const last = kept === undefined ? v.length : Math.min(v.length, (Math.floor(i / BLOCK_RECORDS) + 1) * BLOCK_RECORDS);
          let end = i + 1;
          while (end < last && end - i < runLength && !isCollection(v[end], depth + 1)) end++;
          const t0 = performance.now();
          made.push(membersText(v.slice(i, end)));
          adapt(end - i, performance.now() - t0);
          i = end;
        }
        yield* pauseIfDone();
      }
      made.push("]");
      return;
    }
    const entries = Object.entries(v as Record<string, Json>).filter(([, m]) => !isSkipped(m));
    if (entries.length === 0) {
      made.push("{}");
      return;
    }
    made.push("{");
    for (let i = 0; i < entries.length; i++) {
      const [key, member] = entries[i];
      const name = JSON.stringify(key);
      made.push(name, ":");
      yield* write(member, depth + 1, path === "" ? name : `${path}.${name}`);
      if (i < entries.length - 1) made.push(",");
      yield* pauseIfDone();
    }
    made.push("}");
  }

  yield* write(value, 0, "");
  const rest = handOn();
  if (rest !== "" || kept === undefined) yield rest;
}
