import { describe, expect, it } from "vitest";

import type { KeyedPiece } from "../platform/types";
import { wholeText } from "../platform/wholeText";
import { BLOCK_RECORDS, type Blocks, jsonTextPieces, yieldToPage } from "./jsonPieces";

const noPause = async () => undefined;

describe("jsonTextPieces", () => {
  it.each([
    ["a company's shape", { tasks: [{ id: "t1", comments: [{ a: 1 }], n: null }, { id: "t2" }], conversations: { e1: [{ text: "hi" }], e2: [] }, settings: { theme: "dark", nested: { deep: [1, [2, 3]] } } }],
    ["empty collections", { a: [], b: {}, c: { d: [] }, e: [[], {}] }],
    ["members JSON leaves out, and nulls it writes in arrays", { gone: undefined, fn: () => 1, list: [undefined, () => 2, Symbol("s"), 3], kept: { inner: undefined, x: 1 } }],
    ["text that needs escaping", { t: ['quote " back \\ tab \t line\nnul \u0000 sep \u2028', "中文 🧑‍💼"], "key \"odd\"\n": 1 }],
    ["values with toJSON", { when: new Date(Date.UTC(2026, 0, 2)), list: [new Date(0)], map: { a: [new Date(1)] } }],
    ["numbers and flags", { n: [0, -1.5, 1e21, NaN, Infinity], b: [true, false], s: "" }],
    ["not an object at the top", [1, { a: 2 }]],
    // Runs of records and records that are collections, side by side in one array, at several depths.
    ["records mixed with lists in a list", { list: [{ a: 1 }, [1, 2], { b: [{}] }, [], {}, null, "s", [[{ c: "d" }]], { e: undefined }] }],
    ["lists of lists", { m: { k: [[[1, { x: [2] }], []], [{}]] }, deep: [[[[[{ a: "b" }]]]]] }],
  ])("makes pieces of exactly what JSON.stringify writes: %s", async (_, value) => {
    expect(await wholeText(jsonTextPieces(value, { pause: noPause }))).toBe(JSON.stringify(value));
  });

  it("pauses between slices of a large value, handing on each slice's text, and still writes it whole", async () => {
    const value = {
      tasks: Array.from({ length: 2000 }, (_, i) => ({ id: `t${i}`, text: i % 7 ? "x".repeat(50) : "é🧑\u2028\"", skipped: undefined, comments: [{ n: i }] })),
      conversations: { e1: Array.from({ length: 500 }, (_, i) => (i % 3 ? { text: `m${i}` } : undefined)) },
      activity: [],
    };
    let pauses = 0;
    let piecesAtPauses = 0;
    const pieces: string[] = [];
    const pause = async () => void (pauses++, (piecesAtPauses += pieces.length > 0 ? 1 : 0));
    for await (const piece of jsonTextPieces(value, { pause, sliceMs: 0 })) pieces.push(piece);
    expect(pieces.join("")).toBe(JSON.stringify(value));
    expect(pauses).toBeGreaterThan(5);
    // Each pause comes after the text made before it was handed on.
    expect(piecesAtPauses).toBe(pauses);
  });
});

/** A keyed write as the file service puts it together: its text, its runs, and the keys it took from the write it built on. */
async function keyedWrite(value: unknown, previous?: { blocks: Blocks; runs: Map<string, string> }) {
  const blocks: Blocks = new Map();
  const runs = new Map<string, string>();
  const reused: string[] = [];
  const texts: string[] = [];
  let runKey: string | undefined;
  for await (const piece of jsonTextPieces(value, { pause: noPause, sliceMs: 0, kept: blocks, previous: previous?.blocks })) {
    if (typeof piece === "string") {
      texts.push(piece);
      runKey = undefined;
      continue;
    }
    const { key, text } = piece as KeyedPiece;
    const t = text ?? previous?.runs.get(key);
    if (t === undefined) throw new Error(`no run ${key} to build on`);
    if (text === undefined) reused.push(key);
    // A key names one run: its pieces come one after another.
    if (key !== runKey) expect(runs.has(key)).toBe(false);
    runs.set(key, (key === runKey ? runs.get(key)! : "") + t);
    runKey = text === undefined ? undefined : key;
    texts.push(t);
  }
  return { text: texts.join(""), blocks, runs, reused };
}

describe("jsonTextPieces keyed in blocks", () => {
  const task = (i: number) => ({ id: `t${i}`, title: `Task ${i}`, comments: [{ text: "é🧑" }], gone: undefined });
  const company = () => ({
    tasks: Array.from({ length: 3 * BLOCK_RECORDS + 5 }, (_, i) => task(i)),
    conversations: { e1: Array.from({ length: BLOCK_RECORDS + 1 }, (_, i) => ({ text: `m${i}` })), e2: [] },
    settings: { theme: "dark" },
  });
  const key = (path: string, block: number) => `${path}#${block}`;
  const taskBlocks = [0, 1, 2, 3].map((b) => key('"tasks"', b));
  const chatBlocks = [0, 1].map((b) => key('"conversations"."e1"', b));

  it("keys the same text JSON.stringify writes, whatever the value", async () => {
    const values = [company(), { a: [], b: {}, list: [{ a: 1 }, [1, 2], { b: [{}] }, null, "s"] }, [1, { a: 2 }], { n: [0, NaN, undefined] }];
    for (const value of values) expect((await keyedWrite(value)).text).toBe(JSON.stringify(value));
  });

  it.each<[string, (c: ReturnType<typeof company>) => unknown, string[]]>([
    ["nothing changed", (c) => c, [...taskBlocks, ...chatBlocks]],
    ["one record replaced", (c) => ({ ...c, tasks: c.tasks.map((t, i) => (i === BLOCK_RECORDS + 3 ? { ...t, title: "new" } : t)) }), [taskBlocks[0], taskBlocks[2], taskBlocks[3], ...chatBlocks]],
    ["a record appended", (c) => ({ ...c, tasks: [...c.tasks, task(9999)] }), [...taskBlocks.slice(0, 3), ...chatBlocks]],
    ["a record removed in the middle", (c) => ({ ...c, tasks: c.tasks.filter((_, i) => i !== 2 * BLOCK_RECORDS) }), [...taskBlocks.slice(0, 2), ...chatBlocks]],
    ["a message added to one conversation", (c) => ({ ...c, conversations: { ...c.conversations, e1: [...c.conversations.e1, { text: "new" }] } }), [...taskBlocks, chatBlocks[0]]],
    ["a record turned into a list", (c) => ({ ...c, tasks: c.tasks.map((t, i) => (i === 1 ? [t] : t)) }), [...taskBlocks.slice(1), ...chatBlocks]],
    ["the same records under another name", (c) => ({ settings: c.settings, conversations: {}, moved: c.tasks }), []],
    ["a member added before the records", (c) => ({ first: { x: 1 }, ...c }), [...taskBlocks, ...chatBlocks]],
  ])("built on the last write, leaves out the blocks whose records are the same objects: %s", async (_, change, reusedKeys) => {
    const before = company();
    const first = await keyedWrite(before);
    expect(first.reused).toEqual([]);
    const after = change(before);
    const second = await keyedWrite(after, first);
    expect(second.text).toBe(JSON.stringify(after));
    expect(second.reused.sort()).toEqual([...reusedKeys].sort());
    // A third write builds on the second as well.
    const third = await keyedWrite(after, second);
    expect(third.text).toBe(JSON.stringify(after));
  });
});

describe("yieldToPage", () => {
  it("lets a task queued before it run first", async () => {
    const order: string[] = [];
    const channel = new MessageChannel();
    const queued = new Promise<void>((resolve) => {
      channel.port1.onmessage = () => {
        order.push("queued");
        channel.port1.close();
        resolve();
      };
    });
    channel.port2.postMessage(null);
    await yieldToPage();
    order.push("after the pause");
    await queued;
    expect(order).toEqual(["queued", "after the pause"]);
  });
});
