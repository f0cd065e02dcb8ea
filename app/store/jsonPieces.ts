// JSON of a company's data, made a run of records at a time with a pause for
// the page whenever a slice of work has run long: one JSON.stringify of a
// large company holds the page for the better part of a second, and so does
// joining its pieces into one string. The text is handed on slice by slice as
// it is made, so that the file service sends and writes the first pieces while
// the later ones are still being made, and the page never holds the whole text
// at once. Joined, the pieces are exactly JSON.stringify(value, null, 2), or
// in compact mode JSON.stringify(value) (the file service's writeJsonFile lays
// that out on the far side). The data is immutable (a change replaces the
// records it touches), so the pauses cannot tear what is being written.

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

const bracketLengths: [number, number][] = [];

/** The lengths of what k nested arrays add before and after their content in two-space JSON. */
function brackets(k: number): [number, number] {
  let known = bracketLengths[k];
  if (!known) {
    let open = 0;
    let close = 0;
    for (let j = 1; j <= k; j++) {
      open += 2 + 2 * j; // "[\n" and the indent of the next level
      close += 2 + 2 * (j - 1); // "\n", the indent of this level's bracket, "]"
    }
    known = [open, close];
    bracketLengths[k] = known;
  }
  return known;
}

/**
 * Members of an array at depth `depth`, as JSON writes them between its
 * brackets (separated by ",", and in two-space JSON by a line break and their
 * indent). For two-space JSON the run is put inside depth - 1 more arrays, so
 * that JSON.stringify itself indents it, and the arrays' brackets are cut off
 * again: cheaper than indenting its every line after. Members JSON leaves out
 * are written as null, as in any array.
 */
function membersText(run: Json[], depth: number, compact: boolean): string {
  if (compact) return JSON.stringify(run).slice(1, -1);
  let wrapped: Json = run;
  for (let i = 1; i < depth; i++) wrapped = [wrapped];
  const text = JSON.stringify(wrapped, null, 2);
  const [open, close] = brackets(depth);
  return text.slice(open, text.length - close);
}

export interface JsonPiecesOptions {
  /** JSON.stringify(value) rather than JSON.stringify(value, null, 2). */
  compact?: boolean;
  pause?: () => Promise<void>;
  sliceMs?: number;
}

/**
 * The text of JSON.stringify(value, null, 2), or with `compact` of
 * JSON.stringify(value), in pieces, each the work of about one slice, with a
 * pause before each further slice.
 */
export async function* jsonTextPieces(value: Json, { compact = false, pause = yieldToPage, sliceMs = SLICE_MS }: JsonPiecesOptions = {}): AsyncGenerator<string> {
  if (!isPlainObject(value)) {
    yield compact ? JSON.stringify(value) : JSON.stringify(value, null, 2);
    return;
  }
  // What two-space JSON puts after "[" or "{" and between members (then the
  // member's indent), and before "]" or "}" (then the bracket's indent); the
  // indent grows by `step` a level.
  const lineBreak = compact ? "" : "\n";
  const step = compact ? "" : "  ";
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
  async function* write(v: Json, depth: number, indent: string): AsyncGenerator<string> {
    if (!isCollection(v, depth)) {
      made.push(membersText([v], depth, compact));
      return;
    }
    const inner = indent + step;
    if (Array.isArray(v)) {
      if (v.length === 0) {
        made.push("[]");
        return;
      }
      made.push("[", lineBreak, inner);
      let i = 0;
      while (i < v.length) {
        if (i > 0) made.push(",", lineBreak, inner);
        if (isCollection(v[i], depth + 1)) {
          yield* write(v[i], depth + 1, inner);
          i++;
        } else {
          // A run of records that are not collections, as long as fits the run's time.
          let end = i + 1;
          while (end < v.length && end - i < runLength && !isCollection(v[end], depth + 1)) end++;
          const t0 = performance.now();
          made.push(membersText(v.slice(i, end), depth + 1, compact));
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
      made.push(lineBreak, indent, "]");
      return;
    }
    const entries = Object.entries(v as Record<string, Json>).filter(([, m]) => !isSkipped(m));
    if (entries.length === 0) {
      made.push("{}");
      return;
    }
    made.push("{", lineBreak);
    for (let i = 0; i < entries.length; i++) {
      const [key, member] = entries[i];
      made.push(inner, JSON.stringify(key), compact ? ":" : ": ");
      yield* write(member, depth + 1, inner);
      if (i < entries.length - 1) made.push(",", lineBreak);
      if (sliceDone()) {
        yield handOn();
        await pause();
        sliceStart = performance.now();
      }
    }
    made.push(lineBreak, indent, "}");
  }

  yield* write(value, 0, "");
  yield handOn();
}
