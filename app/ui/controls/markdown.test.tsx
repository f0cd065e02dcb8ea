// @vitest-environment jsdom
import { render } from "@testing-library/react";

import { headingSlug, inlinePieces, parseMarkdown, type MarkdownBlock } from "./markdown";
import { MarkdownBlockView, renderInlineMarkdown } from "./MarkdownView";

describe("parseMarkdown", () => {
  it.each<[string, string, MarkdownBlock[]]>([
    ["two lines form one paragraph; a blank line ends it", "one\n  two  \n\nthree", [
      { t: "p", text: "one two" },
      { t: "p", text: "three" },
    ]],
    ["headings of levels 1 to 4", "# A\n## B\n### C\n#### D", [
      { t: "h", level: 1, text: "A", id: "a" },
      { t: "h", level: 2, text: "B", id: "b" },
      { t: "h", level: 3, text: "C", id: "c" },
      { t: "h", level: 4, text: "D", id: "d" },
    ]],
    ["no blank after # and five # are paragraph text", "#Title\n##### five", [{ t: "p", text: "#Title ##### five" }]],
    ["a lone # is paragraph text", "#", [{ t: "p", text: "#" }]],
    ["heading text keeps its markers", "## **Bold** `x`", [{ t: "h", level: 2, text: "**Bold** `x`", id: "bold-x" }]],
    ["unordered items with -, + and *", "- a\n+ b\n* c", [
      { t: "li", ordered: false, text: "a" },
      { t: "li", ordered: false, text: "b" },
      { t: "li", ordered: false, text: "c" },
    ]],
    ["ordered items with 1. and 12.; nesting is lost", "1. one\n   12. twelve", [
      { t: "li", ordered: true, text: "one" },
      { t: "li", ordered: true, text: "twelve" },
    ]],
    ["*** and --- are rules, ___ is text", "***\n---\n___", [{ t: "hr" }, { t: "hr" }, { t: "p", text: "___" }]],
    ["* * * is an item of the last two asterisks", "* * *", [{ t: "li", ordered: false, text: "* *" }]],
    ["every quote line is a block; a lone > is text", "> one\n> two\n>", [
      { t: "quote", text: "one" },
      { t: "quote", text: "two" },
      { t: "p", text: ">" },
    ]],
    ["a paragraph before an item is flushed", "intro\n- item", [
      { t: "p", text: "intro" },
      { t: "li", ordered: false, text: "item" },
    ]],
    ["code keeps blanks, # and ---; the language is ignored", "text\n```ts\n  # not a heading\n\n---\n```\nafter", [
      { t: "p", text: "text" },
      { t: "code", text: "  # not a heading\n\n---" },
      { t: "p", text: "after" },
    ]],
    ["an unclosed fence keeps its code", "```\nline 1\n  line 2", [{ t: "code", text: "line 1\n  line 2" }]],
    ["an unclosed empty fence adds nothing", "para\n```", [{ t: "p", text: "para" }]],
    ["CRLF line ends", "# T\r\nbody\r\n", [
      { t: "h", level: 1, text: "T", id: "t" },
      { t: "p", text: "body" },
    ]],
    ["HTML and links stay text", "<script>alert(1)</script> [x](javascript:alert(1))", [
      { t: "p", text: "<script>alert(1)</script> [x](javascript:alert(1))" },
    ]],
  ])("%s", (_, source, blocks) => {
    expect(parseMarkdown(source).blocks).toEqual(blocks);
  });

  it("lists headings of levels 1 to 3 in the contents with unique ids", () => {
    const { toc } = parseMarkdown("# Plan\n## Plan\n#### Deep\n### Привет\n## !!!\n# Plan");
    expect(toc).toEqual([
      { id: "plan", level: 1, text: "Plan" },
      { id: "plan-2", level: 2, text: "Plan" },
      { id: "s", level: 3, text: "Привет" },
      { id: "s-2", level: 2, text: "!!!" },
      { id: "plan-3", level: 1, text: "Plan" },
    ]);
  });

  it.each([
    ["Goals & Scope", "goals-scope"],
    ["  --Edge--  ", "edge"],
    ["v2.0 Release", "v2-0-release"],
    ["Ünïcode", "n-code"],
  ])("headingSlug(%j) is %j", (text, id) => {
    expect(headingSlug(text, new Set())).toBe(id);
  });
});

describe("inline Markdown", () => {
  it.each([
    ["plain", [["text", "plain"]]],
    ["a **bold** b", [["text", "a "], ["bold", "bold"], ["text", " b"]]],
    ["run `npm ci` now", [["text", "run "], ["code", "npm ci"], ["text", " now"]]],
    ["an *italic* word", [["text", "an "], ["italic", "italic"], ["text", " word"]]],
    ["*with `ticks` inside*", [["italic", "with `ticks` inside"]]],
    ["`**not bold**`", [["code", "**not bold**"]]],
    ["a lone ** pair", [["text", "a lone ** pair"]]],
    ["**unclosed", [["text", "**unclosed"]]],
    ["_under_ [link](https://x)", [["text", "_under_ [link](https://x)"]]],
  ])("%j", (text, pieces) => {
    expect(inlinePieces(text).map((p) => [p.kind, p.text])).toEqual(pieces);
  });

  it("renders markup in a document as text, never as elements", () => {
    const { container } = render(
      <p>{renderInlineMarkdown('<img src=x onerror="alert(1)"> **<b>bold</b>** <a href="javascript:alert(1)">x</a>')}</p>,
    );
    expect(container.querySelector("img, a, b")).toBeNull();
    expect(container.querySelector("strong")!.textContent).toBe("<b>bold</b>");
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
  });

  it("gives a heading its id and leaves its text unformatted", () => {
    const { container } = render(<MarkdownBlockView block={{ t: "h", level: 2, id: "plan-2", text: "**Plan**" }} />);
    const h = container.querySelector("h2")!;
    expect([h.id, h.textContent, h.querySelector("strong")]).toEqual(["plan-2", "**Plan**", null]);
  });
});
