// The file service over the host's fs.* calls.
import { JsonLinesParser, WholeTextNeeded } from "../jsonLines";
import type { BaseDir, DirEntry, FsOptions, FsService, JsonToWrite, KeyedPiece } from "../types";
import { fromBase64 } from "./base64";
import { invoke } from "./bridge";

function at(path: string, opts?: FsOptions): Record<string, unknown> {
  return opts?.baseDir ? { path, baseDir: opts.baseDir } : { path };
}

// A long text crosses in pieces, each way, with a few under way at once: one
// message of a whole company file crossed at about 8 MB/s, pieces of about
// 1 MiB three at a time at the engine's own speed. Larger and smaller pieces
// were no faster in the floor program (bench/floor), and one at a time was
// half as fast.
//
// A read asks for twice as many ahead. The page parses each piece of a
// company's file as it comes, about as long as a piece takes to come, so with
// three asked the page still waited for every other piece; with six it waits
// only while the engine hands it a piece (a large company's launch, side by
// side: about a tenth of a second sooner; ten asked were no faster than six).

/** The longest text sent in one message, in UTF-16 code units. */
export const PIECE_LENGTH = 1 << 20;
/** The bytes of a file read in one message. */
export const PIECE_BYTES = 1 << 20;
/** Pieces of a write under way at once: the next is sent before the current one has landed. */
export const PIECES_IN_FLIGHT = 3;
/** Pieces of a read asked for at once: the next are asked for before the current one is used. */
export const READ_PIECES_IN_FLIGHT = 6;

/** How fs.read_text answers a file longer than one piece (host/platform/fs_service.h). */
interface Reading {
  id: string;
  pieces: number;
  /** Asked for with `jsonLines: true`: the pieces are the file's JSON in the "JSON lines" layout (../jsonLines.ts). */
  jsonLines?: boolean;
}

/**
 * A promise whose failure is seen only where it is awaited: pieces under way
 * when an earlier one fails are left to settle on their own.
 */
function quiet<T>(promise: Promise<T>): Promise<T> {
  promise.catch(() => undefined);
  return promise;
}

/** Hands each piece on in order; the next ones are on their way while one is used. */
async function readInPieces(reading: Reading, use: (piece: string) => void): Promise<void> {
  const due: Promise<string>[] = [];
  let next = 0;
  const ask = () => due.push(quiet(invoke<string>("fs.read_piece", { id: reading.id, index: next++ })));
  while (next < reading.pieces && due.length < READ_PIECES_IN_FLIGHT) ask();
  while (due.length > 0) {
    const piece = await due.shift()!;
    if (next < reading.pieces) ask();
    use(piece);
  }
}

async function readWholeText(reading: Reading): Promise<string> {
  const parts: string[] = [];
  await readInPieces(reading, (piece) => parts.push(piece));
  return parts.join("");
}

/** One message of a text written in pieces: its text, and the run it belongs to when keyed. */
interface Message {
  text: string;
  key?: string;
  /** The piece stands for the run `key` as the write built on wrote it (its text is empty). */
  reuse?: boolean;
}

interface PiecesWrite {
  /** Names the write; the host's runs of it are known by it. */
  id?: string;
  builtOn?: string;
}

function newWriteId(): string {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

async function writeInPieces(args: Record<string, unknown>, messages: AsyncIterator<Message>, named: PiecesWrite = {}): Promise<void> {
  let current = await messages.next();
  let following = await messages.next();
  // One message of plain text goes whole; a keyed one, even alone, goes as a piece that says so.
  if (following.done && named.id === undefined && (current.done || current.value.key === undefined)) {
    await invoke("fs.write_text", { ...args, text: current.done ? "" : current.value.text });
    return;
  }
  if (current.done) current = { done: false, value: { text: "" } };
  // The host writes the pieces into the temporary file as they come, and
  // replaces the file, atomically, with the last one.
  const id = named.id ?? newWriteId();
  const landing: Promise<unknown>[] = [];
  for (let index = 0; !current.done; index++) {
    const last = !!following.done;
    const { text, key, reuse } = current.value;
    const piece: Record<string, unknown> = { id, index, last };
    if (index === 0 && named.builtOn !== undefined) piece.builtOn = named.builtOn;
    if (key !== undefined) piece.key = key;
    if (reuse) piece.reuse = true;
    // The last piece's answer says the file is written: it goes once every piece before it has landed.
    if (last) await Promise.all(landing.splice(0));
    landing.push(quiet(invoke("fs.write_text", { ...args, text, piece })));
    // Piece 0 begins the write on the host, and the host's pool may take the
    // calls under way in any order: the ones after it go once it has landed.
    if (last || index === 0 || landing.length >= PIECES_IN_FLIGHT) await landing.shift();
    current = following;
    // The next message is made while the ones before it are under way.
    if (!following.done) following = await messages.next();
  }
}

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
 * The given pieces regrouped into messages of `length` (the last one of a run
 * shorter), cut as textPieces cuts a text: a pair split between two pieces is
 * whole again. Made one at a time as the pieces come, so that the page runs
 * between them and the first messages can be on their way while later pieces
 * are made. Keyed pieces go one run at a time: a message never holds text of
 * two runs, or of a run and of no run, and a piece that stands for an earlier
 * run is a message of its own.
 */
export async function* messagesOf(pieces: Iterable<string | KeyedPiece> | AsyncIterable<string | KeyedPiece>, length: number): AsyncGenerator<Message> {
  let pending = "";
  let runKey: string | undefined;
  let sent = 0;
  // The run's text so far cut into messages; all of it at the run's end, else all but a short tail.
  function* cut(whole: boolean): Generator<Message> {
    const texts = textPieces(pending, length);
    pending = whole ? "" : (texts.pop() ?? "");
    // A keyed run sends at least one message, even empty, so that the host knows the run.
    if (whole && texts.length === 0 && sent === 0 && runKey !== undefined) texts.push("");
    for (const text of texts) {
      sent++;
      yield runKey === undefined ? { text } : { text, key: runKey };
    }
  }
  for await (const piece of pieces) {
    const key = typeof piece === "string" ? undefined : piece.key;
    const text = typeof piece === "string" ? piece : piece.text;
    if (key !== runKey || text === undefined) {
      yield* cut(true);
      runKey = key;
      sent = 0;
    }
    if (text === undefined) {
      yield { text: "", key, reuse: true };
      runKey = undefined;
      continue;
    }
    pending += text;
    if (pending.length >= length) yield* cut(false);
  }
  yield* cut(true);
}

async function readText(path: string, opts?: FsOptions): Promise<string> {
  const answer = await invoke<string | Reading>("fs.read_text", { ...at(path, opts), pieceBytes: PIECE_BYTES });
  return typeof answer === "string" ? answer : readWholeText(answer);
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
    readTextFile: readText,
    async readJsonFile(path, opts, eachElement) {
      const blocks = opts?.keyedBlocks;
      const args = { ...at(path, opts), pieceBytes: PIECE_BYTES, jsonLines: true, ...(blocks ? { blockRecords: blocks.blockRecords } : {}) };
      const answer = await invoke<string | Reading>("fs.read_text", args);
      if (typeof answer === "string") return JSON.parse(answer);
      if (!answer.jsonLines) return JSON.parse(await readWholeText(answer));
      const parser = new JsonLinesParser(undefined, false, eachElement);
      await readInPieces(answer, (piece) => parser.push(piece));
      try {
        const value = parser.finish();
        // The host keeps where the blocks lie in the file it read, for the next write to build on.
        blocks?.named(answer.id);
        return value;
      } catch (err) {
        if (!(err instanceof WholeTextNeeded)) throw err;
        // Not laid out as the host lays out JSON (a damaged file, say): JSON.parse's own value or error, of the text read again.
        return JSON.parse(await readText(path, opts));
      }
    },
    async readTextFileLines(path, opts) {
      const lines = await invoke<string[]>("fs.read_text_lines", at(path, opts));
      return (async function* () {
        yield* lines;
      })();
    },
    async writeTextFile(path, text, opts) {
      // A text given whole is one call, within the bridge's limits; pieces
      // are regrouped into messages far below them.
      if (typeof text === "string") {
        await invoke("fs.write_text", { ...at(path, opts), text });
        return;
      }
      await writeInPieces(at(path, opts), messagesOf(text, PIECE_LENGTH));
    },
    async writeJsonFile(path, compact, opts) {
      // The host lays the text out with its indentation as it writes it; every message of it says so.
      const args = { ...at(path, opts), jsonIndent: true };
      if (typeof compact === "string" && opts?.id === undefined) {
        await invoke("fs.write_text", { ...args, text: compact });
        return;
      }
      const pieces = typeof compact === "string" ? [compact] : compact;
      await writeInPieces(args, messagesOf(pieces, PIECE_LENGTH), { id: opts?.id, builtOn: opts?.builtOn });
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
