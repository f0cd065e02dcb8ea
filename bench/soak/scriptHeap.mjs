// The page's live script heap, as the script engine counts it itself. Run
// with JSC_logGC=1, the engine logs each collection as it starts
// ("[GC<0x…>: START M 5474kb => FullCollection, …") and as it ends ("… =>
// 3251kb, p=…"), on one line or, when the collection ran on while the page
// did, with the end on a line of its own ("[GC<0x…>: M … => 3251kb, p=…").
// After a full collection the size is what the heap holds live. Process
// memory that grows while this does not is the engine's and its allocator's,
// not data the page keeps.
//
// Every engine instance under the host (the page's, the host's own) logs to
// the same output, each heap named by its address; the page's heap is the one
// that collects most.

const START = /\[GC<(0x[0-9a-f]+)>: START M \d+kb => (\w+)/;
const END_LINE = /^\[GC<(0x[0-9a-f]+)>: M /;
const END_SIZE = /=> (\d+)kb, p=/;

export class ScriptHeapLog {
  #partial = "";
  /** address → { collections, fullCollections, full (the collection under way is a full one), liveKb (after the last full one) } */
  #heaps = new Map();

  /** Takes one stream's output as it comes, in chunks that may split lines. */
  push(text) {
    const lines = (this.#partial + text).split("\n");
    this.#partial = lines.pop() ?? "";
    for (const line of lines) this.#line(line);
  }

  #line(line) {
    let address;
    let rest = line;
    const start = START.exec(line);
    if (start) {
      address = start[1];
      const heap = this.#heaps.get(address) ?? { collections: 0, fullCollections: 0, full: false, liveKb: NaN };
      heap.full = start[2] === "FullCollection";
      this.#heaps.set(address, heap);
      rest = line.slice(start.index + start[0].length);
    } else {
      address = END_LINE.exec(line)?.[1];
    }
    const heap = address === undefined ? undefined : this.#heaps.get(address);
    const end = heap && END_SIZE.exec(rest);
    if (!end) return;
    heap.collections++;
    if (heap.full) {
      heap.fullCollections++;
      heap.liveKb = Number(end[1]);
    }
    heap.full = false;
  }

  #page() {
    let page = null;
    for (const heap of this.#heaps.values()) if (page === null || heap.collections > page.collections) page = heap;
    return page;
  }

  /** kB live in the page's heap after its last full collection; NaN before the first (or without the engine's log). */
  liveKb() {
    return this.#page()?.liveKb ?? NaN;
  }

  /** The full collections the page's heap has finished so far. */
  fullCollections() {
    return this.#page()?.fullCollections ?? 0;
  }
}
