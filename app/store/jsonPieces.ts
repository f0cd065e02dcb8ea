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

/** Work between two pauses, in milliseconds. */
export const SLICE_MS = 8;
/** Work of one JSON.stringify over a run of records, in milliseconds: runs grow or shrink toward it. */
const RUN_MS = 2;
/** The most records stringified in one run. */
const LONGEST_RUN = 4096;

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

export interface JsonPiecesOptions {
  pause?: () => Promise<void>;
  sliceMs?: number;
}

/**
 * The text of JSON.stringify(value) in pieces, each the work of about one
 * slice, with a pause before each further slice.
 */
export async function* jsonTextPieces(value: Json, { pause = yieldToPage, sliceMs = SLICE_MS }: JsonPiecesOptions = {}): AsyncGenerator<string> {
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

  // Yields the text made so far at each pause; `made` collects the rest.
  async function* write(v: Json, depth: number): AsyncGenerator<string> {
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
        if (i > 0) made.push(",");
        if (isCollection(v[i], depth + 1)) {
          yield* write(v[i], depth + 1);
          i++;
        } else {
          // A run of records that are not collections, as long as fits the run's time.
          let end = i + 1;
          while (end < v.length && end - i < runLength && !isCollection(v[end], depth + 1)) end++;
          const t0 = performance.now();
          made.push(membersText(v.slice(i, end)));
          const took = performance.now() - t0;
          const n = end - i;
          if (n === runLength) runLength = Math.max(1, Math.min(LONGEST_RUN, Math.floor((n * RUN_MS) / Math.max(took, 0.05))));
          i = end;
        }
        if (sliceDone()) {
          yield handOn();
          await pause();
          sliceStart = performance.now();
        }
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
      made.push(JSON.stringify(key), ":");
      yield* write(member, depth + 1);
      if (i < entries.length - 1) made.push(",");
      if (sliceDone()) {
        yield handOn();
        await pause();
        sliceStart = performance.now();
      }
    }
    made.push("}");
  }

  yield* write(value, 0);
  yield handOn();
}
