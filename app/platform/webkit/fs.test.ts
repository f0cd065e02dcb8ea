import { afterEach, describe, expect, it, vi } from "vitest";

import { createWebkitFs, messagesOf, PIECE_LENGTH, PIECES_IN_FLIGHT, READ_PIECES_IN_FLIGHT, textPieces } from "./fs";

describe("textPieces", () => {
  it.each([
    ["shorter than a piece", "abc", 5, ["abc"]],
    ["exact pieces", "abcdef", 3, ["abc", "def"]],
    ["a rest", "abcdefg", 3, ["abc", "def", "g"]],
    // "🧑" is two code units: a cut between them moves back by one.
    ["a pair across the cut", "ab🧑cd", 3, ["ab", "🧑c", "d"]],
    ["a pair at the end of a piece", "a🧑bc", 3, ["a🧑", "bc"]],
    ["nothing", "", 3, []],
  ])("%s", (_, text, length, expected) => {
    expect(textPieces(text, length)).toEqual(expected);
  });

  it("gives back the text whole, with no piece ending inside a pair", () => {
    const text = "x🧑‍💼é中\u0000".repeat(1000);
    for (const length of [2, 3, 7, 64]) {
      const pieces = textPieces(text, length);
      expect(pieces.join("")).toBe(text);
      for (const p of pieces) {
        expect(p.length).toBeLessThanOrEqual(length);
        const last = p.charCodeAt(p.length - 1);
        expect(last >= 0xd800 && last <= 0xdbff).toBe(false);
      }
    }
  });
});

describe("messagesOf", () => {
  it.each([
    ["small pieces join", ["ab", "c", "d", "ef", "g"], 3, ["abc", "def", "g"]],
    ["a large piece is cut", ["a", "bcdefgh", "i"], 3, ["abc", "def", "ghi"]],
    ["a pair split between pieces is whole again", ["ab\ud83e", "\uddd1c"], 3, ["ab", "🧑c"]],
    ["no pieces", [], 3, []],
    ["empty pieces", ["", "a", ""], 3, ["a"]],
  ])("%s", async (_, pieces, length, expected) => {
    const messages: string[] = [];
    for await (const m of messagesOf(pieces, length)) messages.push(m.text);
    expect(messages).toEqual(expected);
  });
});

describe("messagesOf, keyed", () => {
  it.each([
    ["text without keys joins as messagesOf joins it", ["ab", "c", "d", "ef", "g"], [{ text: "abc" }, { text: "def" }, { text: "g" }]],
    [
      "a message holds one run only",
      ["a", { key: "k1", text: "bc" }, { key: "k1", text: "defg" }, "h", { key: "k2", text: "i" }],
      [{ text: "a" }, { text: "bcd", key: "k1" }, { text: "efg", key: "k1" }, { text: "h" }, { text: "i", key: "k2" }],
    ],
    [
      "a run of an earlier write is a message of its own",
      ["[", { key: "k1" }, { key: "k2" }, { key: "k3", text: "x" }, "]"],
      [{ text: "[" }, { text: "", key: "k1", reuse: true }, { text: "", key: "k2", reuse: true }, { text: "x", key: "k3" }, { text: "]" }],
    ],
    ["an empty keyed run still names its run", [{ key: "k1", text: "" }, "a"], [{ text: "", key: "k1" }, { text: "a" }]],
    ["a pair split between pieces of a run is whole again", [{ key: "k", text: "ab\ud83e" }, { key: "k", text: "\uddd1c" }], [{ text: "ab", key: "k" }, { text: "🧑c", key: "k" }]],
  ])("%s", async (_, pieces, expected) => {
    const messages: unknown[] = [];
    for await (const m of messagesOf(pieces, 3)) messages.push(m);
    expect(messages).toEqual(expected);
  });
});

// The host's side of pieces, kept in memory: answers come back in an order of
// the stand-in's choosing, and it notes how many calls were under way.
function installPieceHost(order: (pending: number) => number) {
  const file = { pieces: [] as string[], written: "", jsonLines: false };
  const state = {
    underWay: 0,
    most: 0,
    lastSentEarly: false,
    /** A piece was sent before piece 0 of its write had been answered (the host would take it for a piece out of turn). */
    sentBeforeFirst: false,
    firstLanded: false,
    failIndex: -1,
    calls: [] as { cmd: string; args: Record<string, any> }[],
  };
  const waiting: (() => void)[] = [];
  const release = () => {
    while (waiting.length > 0) waiting.splice(order(waiting.length), 1)[0]();
  };
  const answer = async ({ cmd, args }: { cmd: string; args: Record<string, any> }): Promise<unknown> => {
    state.calls.push({ cmd, args });
    if (cmd === "fs.read_text") return { id: "r1", size: 0, pieces: file.pieces.length, ...(file.jsonLines && args.jsonLines ? { jsonLines: true } : {}) };
    if (cmd === "fs.read_piece") {
      if (args.index === state.failIndex) throw new Error("the disk is gone");
      return file.pieces[args.index];
    }
    if (!args.piece) {
      file.written = args.text;
      return null;
    }
    if (args.piece.last && state.underWay > 1) state.lastSentEarly = true;
    if (args.piece?.index === state.failIndex) throw new Error("the disk is full");
    file.pieces[args.piece.index] = args.text;
    if (args.piece.index === 0) state.firstLanded = true;
    if (args.piece.last) file.written = file.pieces.join("");
    return null;
  };
  const postMessage = async (message: { cmd: string; args: Record<string, any> }) => {
    const piece = message.args.piece;
    if (piece?.index === 0) state.firstLanded = false;
    else if (piece && !state.firstLanded) state.sentBeforeFirst = true;
    state.most = Math.max(state.most, ++state.underWay);
    await new Promise<void>((resolve) => {
      waiting.push(resolve);
      // As the host does, in a later turn of the page than the call.
      setTimeout(release, 0);
    });
    try {
      const value = (await answer(message)) ?? null;
      return typeof value === "string" ? `\u0001${value}` : JSON.stringify(value);
    } finally {
      state.underWay--;
    }
  };
  vi.stubGlobal("window", { webkit: { messageHandlers: { ormex: { postMessage } } } });
  return { file, state };
}

describe("a long text in pieces", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["in order", () => 0],
    ["newest first", (n: number) => n - 1],
  ])("crosses both ways with at most three pieces of a write and six of a read under way, answered %s", async (_, order) => {
    const { file, state } = installPieceHost(order);
    const fs = createWebkitFs();
    const text = "xx" + "a🧑".repeat(2_000_000);
    // Given in pieces cut anywhere, a pair's halves in two of them too.
    const given = Array.from({ length: Math.ceil(text.length / 333_333) }, (_, i) => text.slice(i * 333_333, (i + 1) * 333_333));
    await fs.writeTextFile("big.json", given);
    expect(file.written).toBe(text);
    expect(file.pieces.length).toBeGreaterThan(5);
    expect(state.most).toBe(PIECES_IN_FLIGHT);
    expect(state.lastSentEarly).toBe(false);
    expect(state.sentBeforeFirst).toBe(false);
    state.most = 0;
    await expect(fs.readTextFile("big.json")).resolves.toBe(text);
    expect(state.most).toBe(READ_PIECES_IN_FLIGHT);
  });

  it("sends pieces still being made as they come, and replaces nothing when making one fails", async () => {
    const { file } = installPieceHost(() => 0);
    const fs = createWebkitFs();
    const sentBeforeMade: number[] = [];
    async function* made(failAt: number) {
      for (let i = 0; i < 8; i++) {
        if (i === failAt) throw new Error("cannot make it");
        sentBeforeMade.push(file.pieces.length);
        yield String(i).repeat(PIECE_LENGTH / 2);
        // The page runs between two pieces, as the serialiser pauses for it.
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    }
    await fs.writeTextFile("big.json", made(-1));
    expect(file.written).toBe([..."01234567"].map((d) => d.repeat(PIECE_LENGTH / 2)).join(""));
    // The first pieces had landed before the last ones were made.
    expect(sentBeforeMade.at(-1)).toBeGreaterThan(0);
    await expect(fs.writeTextFile("big.json", made(6))).rejects.toThrow("cannot make it");
    expect(file.written).toBe([..."01234567"].map((d) => d.repeat(PIECE_LENGTH / 2)).join(""));
  });

  it("fails as a whole when one piece fails, each way", async () => {
    const { state } = installPieceHost((n) => n - 1);
    const fs = createWebkitFs();
    state.failIndex = 2;
    await expect(fs.writeTextFile("big.json", ["y".repeat(6 * PIECE_LENGTH)])).rejects.toThrow("the disk is full");
    state.failIndex = -1;
    await fs.writeTextFile("big.json", ["y".repeat(6 * PIECE_LENGTH)]);
    state.failIndex = 4;
    await expect(fs.readTextFile("big.json")).rejects.toThrow("the disk is gone");
  });
});

describe("a JSON file in pieces", () => {
  afterEach(() => vi.unstubAllGlobals());

  const tasks = Array.from({ length: 30_000 }, (_, i) => ({ id: `t${i}`, title: i % 5 ? "é🧑 [x]," : "a\nb" }));
  // The host's "JSON lines" layout of { tasks, settings }, cut into pieces as the host cuts the file.
  const laidOut = `{"tasks":[\n${tasks.map((t) => JSON.stringify(t)).join(",\n")}\n],"settings":{"theme":"dark"}}`;
  const cut = (text: string) => textPieces(text, 100_000);

  it.each([
    ["laid out in lines", true, laidOut],
    ["as a host that knows no layout sends it", false, JSON.stringify({ tasks, settings: { theme: "dark" } }, null, 2)],
  ])("is read %s and gives what JSON.parse gives", async (_, jsonLines, text) => {
    const { file, state } = installPieceHost((n) => n - 1);
    Object.assign(file, { pieces: cut(text), jsonLines });
    await expect(createWebkitFs().readJsonFile("big.json")).resolves.toEqual(JSON.parse(text));
    expect(state.calls.find((c) => c.cmd === "fs.read_text")?.args.jsonLines).toBe(true);
    expect(state.most).toBe(READ_PIECES_IN_FLIGHT);
  });

  it.each([
    ["a missing comma", laidOut.replace('},\n{"id":"t7"', '}\n{"id":"t7"')],
    // A raw line break inside a string, where the host's layout would cut it.
    ["a cut string", laidOut.replace('{"id":"t10","title":"a\\nb"}', '{"id":"t10","title":"a\nb"}')],
    ["a missing end", laidOut.slice(0, -30)],
  ])("rejects a file with %s as JSON.parse does", async (_, text) => {
    expect(text).not.toBe(laidOut);
    const { file, state } = installPieceHost(() => 0);
    Object.assign(file, { pieces: cut(text), jsonLines: true });
    await expect(createWebkitFs().readJsonFile("big.json")).rejects.toThrow(SyntaxError);
    // The pieces were not kept while they came: the whole text was read again for JSON.parse.
    expect(state.calls.filter((c) => c.cmd === "fs.read_text").map((c) => !!c.args.jsonLines)).toEqual([true, false]);
  });

  it.each([
    ["whole", JSON.stringify({ tasks })],
    ["in pieces", cut(JSON.stringify({ tasks }))],
  ])("is written %s, every message asking the host to lay it out", async (_, compact) => {
    const { file, state } = installPieceHost(() => 0);
    await createWebkitFs().writeJsonFile("big.json", compact);
    expect(file.written).toBe(JSON.stringify({ tasks }));
    const writes = state.calls.filter((c) => c.cmd === "fs.write_text");
    expect(writes.length).toBe(typeof compact === "string" ? 1 : Math.ceil(JSON.stringify({ tasks }).length / PIECE_LENGTH));
    for (const w of writes) expect(w.args.jsonIndent).toBe(true);
  });

  it("names a keyed write and the write it builds on, and keys its pieces, even in one message", async () => {
    const { state } = installPieceHost(() => 0);
    await createWebkitFs().writeJsonFile("big.json", ["[", { key: "k1" }, { key: "k2", text: "2" }, "]"], { id: "w2", builtOn: "w1" });
    const pieces = state.calls.filter((c) => c.cmd === "fs.write_text").map((c) => [c.args.text, c.args.piece]);
    expect(pieces).toEqual([
      ["[", { id: "w2", index: 0, last: false, builtOn: "w1" }],
      ["", { id: "w2", index: 1, last: false, key: "k1", reuse: true }],
      ["2", { id: "w2", index: 2, last: false, key: "k2" }],
      ["]", { id: "w2", index: 3, last: true }],
    ]);
    state.calls.length = 0;
    await createWebkitFs().writeJsonFile("small.json", "{}", { id: "w3" });
    expect(state.calls.map((c) => c.args.piece)).toEqual([{ id: "w3", index: 0, last: true }]);
    // A lone piece that stands for an earlier run is never taken for the whole text.
    state.calls.length = 0;
    await createWebkitFs().writeJsonFile("small.json", [{ key: "k1" }]);
    expect(state.calls.map((c) => [c.args.text, c.args.piece?.key, c.args.piece?.reuse])).toEqual([["", "k1", true]]);
  });
});
