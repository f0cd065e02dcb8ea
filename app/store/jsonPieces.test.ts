import { describe, expect, it } from "vitest";

import { wholeText } from "../platform/wholeText";
import { jsonTextPieces, yieldToPage } from "./jsonPieces";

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
