// Two-space JSON of a company's data, made a record at a time with a pause for
// the page whenever a slice of work has run long: one JSON.stringify of a large
// company holds the page for the better part of a second, and so does joining
// its pieces into one string. The pieces, in order, are exactly
// JSON.stringify(value, null, 2); the file service takes them as they are. The data is immutable (a change replaces the
// records it touches), so the pauses cannot tear what is being written.

/** Work between two pauses, in milliseconds. */
export const SLICE_MS = 8;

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

// A value JSON leaves out of an object (and writes as null in an array).
function isSkipped(v: Json): boolean {
  return v === undefined || typeof v === "function" || typeof v === "symbol";
}

// Collections are written member by member; a record is one stringify. A
// value with its own toJSON is left to JSON.stringify whole.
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

export async function toJsonPieces(value: Json, pause: () => Promise<void> = yieldToPage, sliceMs = SLICE_MS): Promise<string[]> {
  const pieces: string[] = [];
  let sliceStart = performance.now();

  // A value at depth k is written inside k arrays, so that JSON.stringify
  // itself indents it, and the arrays' brackets are cut off again: cheaper
  // than indenting its every line after.
  const leaf = (v: Json, indent: string) => {
    const depth = indent.length / 2;
    let wrapped = v;
    for (let i = 0; i < depth; i++) wrapped = [wrapped];
    const text = JSON.stringify(wrapped, null, 2);
    const [open, close] = brackets(depth);
    pieces.push(depth === 0 ? text : text.slice(open, text.length - close));
  };

  const write = async (v: Json, depth: number, indent: string): Promise<void> => {
    if (!isCollection(v, depth)) {
      leaf(v, indent);
      return;
    }
    const inner = `${indent}  `;
    const array = Array.isArray(v);
    const entries: [string | null, Json][] = array
      ? (v as Json[]).map((m) => [null, isSkipped(m) ? null : m])
      : Object.entries(v as Record<string, Json>).filter(([, m]) => !isSkipped(m));
    if (entries.length === 0) {
      pieces.push(array ? "[]" : "{}");
      return;
    }
    pieces.push(array ? "[\n" : "{\n");
    for (let i = 0; i < entries.length; i++) {
      const [key, member] = entries[i];
      pieces.push(key === null ? inner : `${inner}${JSON.stringify(key)}: `);
      await write(member, depth + 1, inner);
      if (i < entries.length - 1) pieces.push(",\n");
      if (performance.now() - sliceStart >= sliceMs) {
        await pause();
        sliceStart = performance.now();
      }
    }
    pieces.push(`\n${indent}${array ? "]" : "}"}`);
  };

  if (!isPlainObject(value)) return [JSON.stringify(value, null, 2)];
  await write(value, 0, "");
  return pieces;
}
