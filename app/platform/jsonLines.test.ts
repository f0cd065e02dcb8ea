import { afterEach, describe, expect, it, vi } from "vitest";

import { JsonLinesParser, WholeTextNeeded } from "./jsonLines";

/**
 * The host's "JSON lines" layout of a value: compact JSON in which each
 * non-empty array directly inside the root value has its elements on lines of
 * their own between a line ending in "[" and one starting with "]".
 */
function laidOut(value: unknown, depth = 0): string {
  if (Array.isArray(value)) {
    const items = value.map((v) => laidOut(v, depth + 1));
    return depth === 1 && items.length > 0 ? `[\n${items.join(",\n")}\n]` : `[${items.join(",")}]`;
  }
  if (value !== null && typeof value === "object") {
    const members = value as Record<string, unknown>;
    return `{${Object.keys(members).map((k) => `${JSON.stringify(k)}:${laidOut(members[k], depth + 1)}`).join(",")}}`;
  }
  return JSON.stringify(value);
}

/** The text cut at the given places. */
function cutAt(text: string, places: number[]): string[] {
  const edges = [0, ...places, text.length];
  return edges.slice(1).map((end, i) => text.slice(edges[i], end));
}

/** Ways to cut a text: into two at every place, and into pieces of several lengths. */
function cuttings(text: string): string[][] {
  const out: string[][] = [];
  for (let at = 0; at <= text.length; at++) out.push(cutAt(text, [at]));
  for (const length of [1, 2, 3, 5, 7, 16, 61]) {
    const places: number[] = [];
    for (let at = length; at < text.length; at += length) places.push(at);
    out.push(cutAt(text, places));
  }
  return out;
}

type Outcome = { value: unknown } | { error: unknown };

function settle(work: () => unknown): Outcome {
  try {
    return { value: work() };
  } catch (error) {
    return { error };
  }
}

function parseInPieces(pieces: string[]): Outcome {
  const parser = new JsonLinesParser();
  return settle(() => {
    for (const piece of pieces) parser.push(piece);
    return parser.finish();
  });
}

/** The same outcome as JSON.parse: an equal value (own members in the same order, __proto__ among them), or the same error. */
function expectSameAsJsonParse(got: Outcome, text: string, where: string): void {
  const want = settle(() => JSON.parse(text));
  if ("error" in want) {
    expect("error" in got, `${where}: resolved where JSON.parse throws`).toBe(true);
    const error = (got as { error: Error }).error;
    expect(error, where).toBeInstanceOf((want.error as Error).constructor);
    expect(error.message, where).toBe((want.error as Error).message);
    return;
  }
  expect("value" in got, `${where}: threw ${"error" in got ? String(got.error) : ""}`).toBe(true);
  const value = (got as { value: unknown }).value;
  expect(JSON.stringify(value), where).toBe(JSON.stringify(want.value));
  expect(value, where).toStrictEqual(want.value);
  if (want.value !== null && typeof want.value === "object") expect(Object.getPrototypeOf(value), where).toBe(Object.getPrototypeOf(want.value));
}

const company = {
  tasks: Array.from({ length: 12 }, (_, i) => ({ id: `t${i}`, title: i % 3 ? `Task ${i}` : "Prüfe ✓ 中文 🧑‍💼", comments: i % 2 ? [] : [{ text: "line\nbreak \u2028 sep" }], n: i % 4 ? null : -0.5 })),
  conversations: { e1: [{ text: "hi" }, { text: "a [ b ] c , d" }], e2: [] },
  settings: { theme: "dark", nested: { deep: [1, [2, 3]] } },
  activity: [],
  projects: [{ id: "p1" }],
};

// Values laid out as the host lays them out: each must parse as JSON.parse parses its text.
const values: [string, unknown][] = [
  ["a company's shape", company],
  ["__proto__ as an own member holding a region, and beside one", JSON.parse('{"__proto__": [1, {"a": 2}], "b": [3], "c": {"__proto__": [4]}}')],
  ["empty arrays beside regions", { a: [], b: [[]], c: [1], d: [[], {}], e: {} }],
  ["two regions one after the other", { a: [1], b: [2, 3] }],
  ["a region as the only member", { only: ["x"] }],
  ["elements that are arrays and objects holding arrays", { a: [[1, [2]], { b: [3, [4]] }, []] }],
  ["strings that end in a comma or a bracket, or start with one", { a: ["x,", "ends [", "] starts", "[", "]", ",", "\\", '"'] }],
  ["unicode, escaped line breaks and control characters in strings", { "key\n\"odd\"": ["é\n🧑\r\n\t\u0000\u2028\u2029", "😀"], s: "中文\n" }],
  ["numbers of every form", { n: [0, -0, 1.5, -1e-7, 1e21, 12345678901234567890] }],
  ["no arrays at all", { a: 1, b: { c: "d" } }],
  ["an empty object", {}],
  ["a root that is an array", [[1, 2], [3], [], { a: [4] }]],
  ["a root that is an empty array", []],
  ["a root that is a number", 42],
  ["a root that is a string", "text\nwith a break"],
  ["a root that is null", null],
];

// Texts the host does not make, or no valid JSON at all: the outcome is still JSON.parse's.
const texts: [string, string][] = [
  ["duplicate root keys, both regions", '{"a":[\n1\n],"a":[\n2\n]}'],
  ["duplicate root keys, the later a scalar", '{"a":[\n1\n],"a":3}'],
  ["duplicate root keys, the later a region", '{"a":3,"b":1,"a":[\n1,\n2\n]}'],
  ["whitespace around tokens", '{ "a" : [\n 1 ,\n 2 \n] , "b" : [ ] }'],
  ["a region with no elements", '{"a":[\n]}'],
  ["CRLF line ends", '{"a":[\r\n1,\r\n2\r\n]}'],
  ["a blank line among elements", '{"a":[\n1,\n\n2\n]}'],
  ["a line break at the end", '{"a":[\n1\n]}\n'],
  ["a region nested deeper than the root's members", '{"a":{"b":[\n1,\n2\n]}}'],
  ["a root array laid out in lines", "[\n1,\n2\n]"],
  ["a placeholder-like string of another read", '{"a":["<ormex-region:x:0>"],"b":[\n1\n]}'],
  ["a bracket that closes a region and opens the next", '{"a":[\n1\n],"b":[\n2\n]}'],
  // Invalid: each must throw JSON.parse's own error.
  ["a missing comma between elements", '{"a":[\n1\n2\n]}'],
  ["an extra comma after the last element", '{"a":[\n1,\n2,\n]}'],
  ["a comma alone on a line", '{"a":[\n,\n]}'],
  ["a region never closed", '{"a":[\n1,\n2'],
  ["a region never closed, its last line whole", '{"a":[\n1\n'],
  ["a raw line break inside an element's string", '{"a":[\n"x\ny",\n2\n]}'],
  ["a raw line break inside a string after a bracket", '{"s":"ab[\n1\n]","a":[\n1\n]}'],
  ["a raw line break inside a string whose line ends in a comma", '{"a":[\n"x,\n",\n2\n]}'],
  ["a line that is two values", '{"a":[\n1 2\n]}'],
  ["a line that is two objects", '{"a":[\n{"b":1}{"c":2}\n]}'],
  ["the root object never closed", '{"a":[\n1\n]'],
  ["a bracket too many", '{"a":[\n1\n]}}'],
  ["something after the root value", '{"a":[\n1\n]}x'],
  ["a comma too many between members", '{"a":[\n1\n],,"b":2}'],
  ["a line break between two numbers outside any region", '{"a":1\n2,"b":[\n1\n]}'],
  ["a line break inside a literal", '{"a":tru\ne}'],
  ["nothing", ""],
  ["only a line break", "\n"],
];

describe("JSON lines, parsed as the pieces come", () => {
  it.each(values)("gives what JSON.parse gives, however the text is cut: %s", (_, value) => {
    const text = laidOut(value);
    for (const pieces of cuttings(text)) expectSameAsJsonParse(parseInPieces(pieces), text, JSON.stringify(pieces));
  });

  it.each(texts)("gives what JSON.parse gives, or throws its error, however the text is cut: %s", (_, text) => {
    for (const pieces of cuttings(text)) expectSameAsJsonParse(parseInPieces(pieces), text, JSON.stringify(pieces));
  });

  it("lays out the invalid texts of the table so that JSON.parse rejects them", () => {
    // The table's invalid half is only a test of the fallback if it is invalid.
    const invalid = texts.slice(texts.findIndex(([name]) => name === "a missing comma between elements"));
    for (const [name, text] of invalid) expect(() => JSON.parse(text), name).toThrow(SyntaxError);
  });

  it("leaves a text that holds this read's own placeholder to JSON.parse", () => {
    const text = '{"a":[\n1\n],"b":["<ormex-region:n:0>"]}';
    const parser = new JsonLinesParser("n");
    parser.push(text);
    expectSameAsJsonParse(settle(() => parser.finish()), text, text);
  });

  it("keeps no pieces when asked not to: a text in the layout gives its value, any other asks for the whole text", () => {
    const laid = laidOut(company);
    for (const [text, laidOutText] of [
      [laid, true],
      [laid.replace("},\n{", "}\n{"), false],
      [JSON.stringify(company, null, 2), false],
    ] as const) {
      const parser = new JsonLinesParser(undefined, false);
      for (const piece of cutAt(text, [Math.floor(text.length / 3), Math.floor((2 * text.length) / 3)])) parser.push(piece);
      if (laidOutText) expectSameAsJsonParse(settle(() => parser.finish()), text, "laid out");
      else expect(() => parser.finish()).toThrow(WholeTextNeeded);
    }
  });

  // What a visitor saw of an array counts only when the value holds that very
  // array and it saw every element: the store then skips its own walk of it.
  it.each([...values.map(([name, value]): [string, string] => [name, laidOut(value)]), ...texts])(
    "shows a visitor each element of the arrays it gives, under their members' names, however the text is cut: %s",
    (_, text) => {
      for (const pieces of cuttings(text)) {
        const seen = new Map<unknown[], { member: string; elements: unknown[] }>();
        const parser = new JsonLinesParser(undefined, true, (member, element, list) => {
          const s = seen.get(list) ?? { member, elements: [] };
          seen.set(list, s);
          s.elements.push(element);
          expect(list.at(-1), "the element is in its array when shown").toBe(element);
        });
        const got = settle(() => {
          for (const piece of pieces) parser.push(piece);
          return parser.finish();
        });
        const value = "value" in got ? got.value : null;
        if (value === null || typeof value !== "object" || Array.isArray(value)) continue;
        for (const [member, list] of Object.entries(value)) {
          const s = Array.isArray(list) ? seen.get(list) : undefined;
          if (s === undefined || s.elements.length !== list.length) continue;
          expect(s.member, JSON.stringify(pieces)).toBe(member);
          expect(s.elements.every((e, i) => e === list[i])).toBe(true);
        }
      }
    },
  );

  it("shows every element of a root object's arrays in the host's layout, odd member names too", () => {
    const value = JSON.parse('{"a\\\\":[1,2],"q\\"x":[{"b":[3]}],"__proto__":["p"],"b\\\\\\"":[[]],"e":[],"n":{"m":[4]}}');
    const text = laidOut(value);
    const shown: [string, unknown][] = [];
    const parser = new JsonLinesParser(undefined, false, (member, element) => shown.push([member, element]));
    parser.push(text);
    expectSameAsJsonParse({ value: parser.finish() }, text, text);
    expect(shown).toEqual([
      ["a\\", 1],
      ["a\\", 2],
      ['q"x', { b: [3] }],
      ["__proto__", "p"],
      ['b\\"', []],
    ]);
  });

  describe("with JSON.parse watched", () => {
    afterEach(() => vi.restoreAllMocks());

    it("parses the elements while later pieces are on their way, and never the whole text at once", () => {
      const big = { ...company, tasks: Array.from({ length: 3000 }, (_, i) => ({ id: `t${i}`, text: "é🧑 ".repeat(i % 20) })) };
      const text = laidOut(big);
      const parse = vi.spyOn(JSON, "parse");
      const parser = new JsonLinesParser();
      const pieces = cutAt(text, [1, 2, 3, 4].map((k) => Math.floor((text.length * k) / 5)));
      for (const piece of pieces.slice(0, -1)) parser.push(piece);
      // Most of the elements are parsed before the last piece has come.
      expect(parse.mock.calls.length).toBeGreaterThan(2000);
      parser.push(pieces.at(-1)!);
      const value = parser.finish();
      const longest = Math.max(...parse.mock.calls.map(([arg]) => String(arg).length));
      expect(longest).toBeLessThan(text.length / 10);
      expectSameAsJsonParse({ value }, text, "the company");
    });
  });
});
