import { describe, expect, it } from "vitest";

import { messagesOf, textPieces } from "./fs";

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
  ])("%s", (_, pieces, length, expected) => {
    expect([...messagesOf(pieces, length)]).toEqual(expected);
  });
});
