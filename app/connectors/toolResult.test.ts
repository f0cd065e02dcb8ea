import { expect, it } from "vitest";

import { MAX_RESULT_CHARS, NO_CONTENT_TEXT, toolResultText } from "./toolResult";

it.each<[string, unknown, string]>([
  [
    "text, image without mime type, unknown item",
    { content: [{ type: "text", text: "a" }, { type: "image", data: "…" }, { type: "hologram" }] },
    "a\n[image (image) returned — not shown]",
  ],
  [
    "every known item type",
    {
      content: [
        { type: "image", mimeType: "image/png" },
        { type: "audio", mimeType: "audio/wav" },
        { type: "resource", resource: { uri: "file:///a.txt", text: "inside" } },
        { type: "resource", resource: { uri: "file:///b.bin", blob: "AAA" } },
        { type: "resource", resource: {} },
        { type: "resource_link", name: "Doc", uri: "https://x/doc" },
        { type: "resource_link" },
        { type: "text" },
      ],
    },
    "[image (image/png) returned — not shown]\n[audio returned — not shown]\ninside\n[binary resource: file:///b.bin]\n[binary resource: ]\n[link: Doc https://x/doc]\n[link:  ]\n",
  ],
  ["structured content only", { content: [], structuredContent: { sum: 3, items: ["a"] } }, '{"sum":3,"items":["a"]}'],
  ["structured content beside unknown items", { content: [{ type: "x" }], structuredContent: { a: 1 } }, '{"a":1}'],
  ["structured content ignored beside text", { content: [{ type: "text", text: "t" }], structuredContent: { a: 1 } }, "t"],
  ["empty content", { content: [] }, NO_CONTENT_TEXT],
  ["no content", {}, NO_CONTENT_TEXT],
  ["one empty text", { content: [{ type: "text", text: "" }] }, NO_CONTENT_TEXT],
  ["not an object", null, NO_CONTENT_TEXT],
])("%s", (_name, result, expected) => {
  expect(toolResultText(result)).toBe(expected);
});

it("cuts long results at 20,000 characters", () => {
  const text = toolResultText({ content: [{ type: "text", text: "x".repeat(MAX_RESULT_CHARS + 1) }] });
  expect(text).toBe(`${"x".repeat(MAX_RESULT_CHARS)}\n…(truncated)`);
  expect(toolResultText({ content: [{ type: "text", text: "y".repeat(MAX_RESULT_CHARS) }] })).toHaveLength(MAX_RESULT_CHARS);
});
