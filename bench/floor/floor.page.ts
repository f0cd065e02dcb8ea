// The page of the floor program (floor.cpp): the same rows through its bare
// script-message handler, with no code of the application.
import { rows } from "./rows";

interface Handler {
  postMessage(message: Record<string, unknown>): Promise<unknown>;
}
const floor = (window as unknown as { webkit: { messageHandlers: { floor: Handler } } }).webkit.messageHandlers.floor;

// The engine's own decoder where it has one, as any page would use.
const nativeDecode = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

function decode(base64: string): Uint8Array {
  if (nativeDecode) return nativeDecode(base64);
  const binary = atob(base64);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/**
 * Up to `inFlight` calls of `ask(0..count-1)` under way, their answers taken
 * in order: the next is asked for before the current one is used.
 */
async function pipelined<T>(count: number, inFlight: number, ask: (i: number) => Promise<T>, use: (answer: T) => void) {
  const due: Promise<T>[] = [];
  let next = 0;
  while (next < count && due.length < inFlight) due.push(ask(next++));
  while (due.length > 0) {
    const answer = await due.shift()!;
    if (next < count) due.push(ask(next++));
    use(answer);
  }
}

/** The file at `path` read in pieces of `pieceBytes`, as base64 decoded here or (`raw`) as text. */
async function readLarge(path: string, pieceBytes: number, inFlight: number, raw: boolean): Promise<string> {
  const size = (await floor.postMessage({ cmd: "size", path })) as number;
  const decoder = new TextDecoder();
  const parts: string[] = [];
  const ask = (i: number) => floor.postMessage({ cmd: "piece", path, offset: i * pieceBytes, length: pieceBytes, raw }) as Promise<string>;
  await pipelined(Math.ceil(size / pieceBytes), inFlight, ask, (piece) => {
    parts.push(raw ? piece : decoder.decode(decode(piece), { stream: true }));
  });
  if (!raw) parts.push(decoder.decode());
  return parts.join("");
}

/** `text` written to `path` in pieces of `pieceLength` UTF-16 units (never between the halves of a pair). */
async function writeLarge(path: string, text: string, pieceLength: number, inFlight: number): Promise<void> {
  const cuts = [0];
  while (cuts.at(-1)! < text.length) {
    let end = Math.min(cuts.at(-1)! + pieceLength, text.length);
    const unit = text.charCodeAt(end - 1);
    if (end < text.length && unit >= 0xd800 && unit <= 0xdbff) end--;
    cuts.push(end);
  }
  const count = cuts.length - 1;
  const ask = (i: number) =>
    floor.postMessage({ cmd: "put", path, text: text.slice(cuts[i], cuts[i + 1]), index: i, last: i === count - 1 });
  await pipelined(count, inFlight, ask, () => {});
}

// As the platform moves a large text (app/platform/webkit/fs.ts): pieces of
// 1 MiB, three of a write and six of a read under way, the text as itself
// both ways.
const PIECE_BYTES = 1 << 20;
const PIECE_LENGTH = 1 << 20;
const PIECES_IN_FLIGHT = 3;
const READ_PIECES_IN_FLIGHT = 6;

let textPath = "";
let largePath = "";
let largeCopy = "";
let eventArrived: (() => void) | null = null;
window.addEventListener("floor-event", () => eventArrived?.());

(window as unknown as { __floorBench: unknown }).__floorBench = {
  prepare: (path: string, large: string, copy: string) => {
    textPath = path;
    largePath = large;
    largeCopy = copy;
  },
  ...rows({
    async download(url) {
      const id = await floor.postMessage({ cmd: "open", url });
      let bytes = 0;
      for (;;) {
        const piece = (await floor.postMessage({ cmd: "read", id })) as string | null;
        if (piece === null) return bytes;
        bytes += decode(piece).byteLength;
      }
    },
    async small(url) {
      const answer = JSON.parse((await floor.postMessage({ cmd: "get", url })) as string) as { body: string };
      return new TextDecoder().decode(decode(answer.body));
    },
    text: async () => (await floor.postMessage({ cmd: "text", path: textPath })) as string,
    readLarge: () => readLarge(largePath, PIECE_BYTES, READ_PIECES_IN_FLIGHT, true),
    writeLarge: (text) => writeLarge(largeCopy, text, PIECE_LENGTH, PIECES_IN_FLIGHT),
    empty: () => floor.postMessage({ cmd: "empty" }),
    event: () =>
      new Promise<void>((resolve, reject) => {
        eventArrived = resolve;
        floor.postMessage({ cmd: "events", count: 1 }).catch(reject);
      }),
  }),
};
