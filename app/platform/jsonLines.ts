// A long JSON file crosses from the host in the "JSON lines" layout: compact
// JSON in which every non-empty array directly inside the root value has its
// `[` at the end of a line, each element on a line of its own and its `]` at
// the start of the next one. The elements are parsed as their lines come, while
// the later pieces of the file are still on their way, so that little parsing
// is left once the last piece has come; the rest (the skeleton) is parsed at
// the end with a placeholder where each such array's elements were.
//
// A caller may look at each element of such an array as it is parsed (the work
// it has to do on every element then overlaps the rest of the crossing): it is
// told the name of the root member that holds the array, and the array, so
// that it can tell afterwards whether that array is the one in the value.
//
// Whatever does not fit the layout (a file the host did not lay out so, or one
// that is no valid JSON) goes to one JSON.parse of the whole text, so that the
// result, or the error, is always JSON.parse's own.

import type { JsonElementVisitor } from "./types";

/** No byte of JSON can follow a closing quote with "<", so a cut inside a string never lets the skeleton parse. */
const PLACEHOLDER_START = "<ormex-region:";

function randomNonce(): string {
  return Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(36)).join("");
}

/** What the region expects next: an element or its end (only right after its `[`), an element, or its end. */
type Next = "either" | "element" | "end";

class NotTheLayout extends Error {}

/** finish() of a parser that kept no pieces, when the layout did not hold: the caller parses the whole text itself. */
export class WholeTextNeeded extends Error {
  constructor() {
    super("the text is not in the JSON lines layout");
  }
}

/** The name of the root member whose array opens at the end of a skeleton line (`…"name":[`), or null. */
function memberOpening(line: string): string | null {
  if (!line.endsWith('":[')) return null;
  // Back to the opening quote: the first one not escaped (an even number of backslashes before it).
  let quote = line.length - 3;
  for (;;) {
    quote = line.lastIndexOf('"', quote - 1);
    if (quote < 0) return null;
    let backslashes = 0;
    while (line[quote - 1 - backslashes] === "\\") backslashes++;
    if (backslashes % 2 === 0) break;
  }
  try {
    const name: unknown = JSON.parse(line.slice(quote, line.length - 2));
    return typeof name === "string" ? name : null;
  } catch {
    return null;
  }
}

export class JsonLinesParser {
  /** Every piece, for the whole text's JSON.parse when the layout does not hold. */
  private readonly pieces: string[] = [];
  /** The start of a line not yet complete, in the pieces it came in. */
  private partial: string[] = [];
  private readonly skeleton: string[] = [];
  private readonly regions: unknown[][] = [];
  private region: unknown[] | null = null;
  /** The root member holding the region being read, when its name is known and there is a visitor. */
  private regionMember: string | null = null;
  private next: Next = "either";
  private failed = false;
  private readonly placeholders = new Map<string, number>();

  /**
   * With `keepPieces` false the pieces are not kept for the whole text's
   * JSON.parse (a large file would be held twice while it loads): finish()
   * throws WholeTextNeeded instead, and the caller reads the text again.
   */
  constructor(
    private readonly nonce = randomNonce(),
    private readonly keepPieces = true,
    private readonly visit?: JsonElementVisitor,
  ) {}

  /** The next piece of the text. */
  push(piece: string): void {
    if (this.keepPieces) this.pieces.push(piece);
    if (this.failed) return;
    let start = 0;
    let end = piece.indexOf("\n");
    if (end < 0) {
      this.partial.push(piece);
      return;
    }
    this.partial.push(piece.slice(0, end));
    const first = this.partial.join("");
    this.partial = [];
    try {
      this.line(first);
      start = end + 1;
      while ((end = piece.indexOf("\n", start)) >= 0) {
        this.line(piece.slice(start, end));
        start = end + 1;
      }
    } catch (err) {
      if (!(err instanceof NotTheLayout)) throw err;
      this.failed = true;
      return;
    }
    this.partial.push(piece.slice(start));
  }

  /** JSON.parse of the pieces joined: the value, or its error thrown (or WholeTextNeeded, see the constructor). */
  finish(): unknown {
    if (!this.failed) {
      try {
        this.line(this.partial.join(""));
        this.partial = [];
        if (this.region !== null) throw new NotTheLayout();
        return this.assemble();
      } catch (err) {
        if (!(err instanceof NotTheLayout)) throw err;
      }
    }
    if (!this.keepPieces) throw new WholeTextNeeded();
    return JSON.parse(this.pieces.join(""));
  }

  private line(line: string): void {
    if (this.region === null) {
      this.skeletonLine(line);
      return;
    }
    if (line.startsWith("]")) {
      if (this.next === "element") throw new NotTheLayout();
      this.regions.push(this.region);
      this.region = null;
      this.skeletonLine(line);
      return;
    }
    if (this.next === "end") throw new NotTheLayout();
    const comma = line.endsWith(",");
    let element: unknown;
    try {
      element = JSON.parse(comma ? line.slice(0, -1) : line);
    } catch {
      throw new NotTheLayout();
    }
    this.region.push(element);
    this.next = comma ? "element" : "end";
    if (this.regionMember !== null) this.visit!(this.regionMember, element, this.region);
  }

  private skeletonLine(line: string): void {
    this.skeleton.push(line);
    if (!line.endsWith("[")) return;
    const index = this.regions.length;
    const placeholder = `${PLACEHOLDER_START}${this.nonce}:${index}>`;
    this.placeholders.set(placeholder, index);
    this.skeleton.push(JSON.stringify(placeholder));
    this.region = [];
    this.next = "either";
    // A line not of the layout may name an array the value does not hold in the end: the visitor checks for that.
    this.regionMember = this.visit ? memberOpening(line) : null;
  }

  /** The skeleton parsed, each root member that holds a region's placeholder given the region's elements. */
  private assemble(): unknown {
    let root: unknown;
    try {
      // Joined at the line breaks they were cut at: without regions this is the whole text.
      root = JSON.parse(this.skeleton.join("\n"));
    } catch {
      throw new NotTheLayout();
    }
    if (this.regions.length === 0) return root;
    if (typeof root !== "object" || root === null || Array.isArray(root)) throw new NotTheLayout();
    const members = root as Record<string, unknown>;
    const found = new Map<number, string>();
    for (const key of Object.keys(members)) {
      const value = members[key];
      if (!Array.isArray(value) || value.length !== 1 || typeof value[0] !== "string") continue;
      const index = this.placeholders.get(value[0]);
      if (index === undefined) continue;
      if (found.has(index)) throw new NotTheLayout();
      found.set(index, key);
    }
    if (found.size !== this.regions.length) throw new NotTheLayout();
    // Defined, not assigned: a member named __proto__ stays an own member, as JSON.parse makes it.
    for (const [index, key] of found) {
      Object.defineProperty(members, key, { value: this.regions[index], writable: true, enumerable: true, configurable: true });
    }
    return root;
  }
}
