// The project documents' Markdown subset: headings 1-4, paragraphs, flat list
// items, fenced code, quote lines and rules, with bold, italic and inline code
// inside text. Nothing else is interpreted: links, images, tables and HTML stay
// plain text, and the views build elements from these pieces, never markup.

export type MarkdownBlock =
  | { t: "h"; text: string; level: number; id: string }
  | { t: "p"; text: string }
  | { t: "li"; text: string; ordered: boolean }
  | { t: "code"; text: string }
  | { t: "quote"; text: string }
  | { t: "hr" };

export interface TocEntry {
  id: string;
  level: number;
  text: string;
}

export interface ParsedMarkdown {
  blocks: MarkdownBlock[];
  toc: TocEntry[];
}

/** A heading's id: lower case, runs of other than a-z0-9 as "-", trimmed of "-", "s" when empty; "-2", "-3"… once taken. */
export function headingSlug(text: string, taken: Set<string>): string {
  const base =
    text
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-/, "")
      .replace(/-$/, "") || "s";
  let id = base;
  for (let n = 2; taken.has(id); n++) id = `${base}-${n}`;
  taken.add(id);
  return id;
}

const FENCE = "```";
const HEADING = /^(#{1,4})[ \t]+(.+)$/;
const ORDERED = /^\d+\.[ \t]+(.+)$/;
const UNORDERED = /^[-*+][ \t]+(.+)$/;

// Blanks as the trim of a line sees them.
function trimmed(line: string): string {
  return line.trim();
}

export function parseMarkdown(source: string): ParsedMarkdown {
  const lines = String(source ?? "").replace(/\r\n/g, "\n").split("\n");
  const blocks: MarkdownBlock[] = [];
  const toc: TocEntry[] = [];
  const taken = new Set<string>();
  let inCode = false;
  let code: string[] = [];
  let paragraph: string[] = [];

  const flush = () => {
    if (paragraph.length === 0) return;
    blocks.push({ t: "p", text: paragraph.join(" ") });
    paragraph = [];
  };

  for (const line of lines) {
    const t = trimmed(line);
    if (t.startsWith(FENCE)) {
      if (inCode) {
        blocks.push({ t: "code", text: code.join("\n") });
        code = [];
        inCode = false;
      } else {
        flush();
        inCode = true;
      }
      continue;
    }
    if (inCode) {
      code.push(line);
      continue;
    }
    if (t === "") {
      flush();
      continue;
    }
    const heading = HEADING.exec(t);
    if (heading) {
      flush();
      const level = heading[1].length;
      const text = heading[2];
      const id = headingSlug(text, taken);
      blocks.push({ t: "h", level, text, id });
      if (level <= 3) toc.push({ id, level, text });
      continue;
    }
    if (t === "---" || t === "***") {
      flush();
      blocks.push({ t: "hr" });
      continue;
    }
    if (t.startsWith("> ")) {
      flush();
      blocks.push({ t: "quote", text: t.slice(2) });
      continue;
    }
    const ordered = ORDERED.exec(t);
    if (ordered) {
      flush();
      blocks.push({ t: "li", ordered: true, text: ordered[1] });
      continue;
    }
    const unordered = UNORDERED.exec(t);
    if (unordered) {
      flush();
      blocks.push({ t: "li", ordered: false, text: unordered[1] });
      continue;
    }
    paragraph.push(t);
  }
  flush();
  if (inCode && code.length > 0) blocks.push({ t: "code", text: code.join("\n") });
  return { blocks, toc };
}

export type InlinePiece =
  | { kind: "text"; text: string }
  | { kind: "bold"; text: string }
  | { kind: "code"; text: string }
  | { kind: "italic"; text: string };

// At each position bold is tried first, then code, then italic; the leftmost match wins.
const INLINE = /\*\*([^*]+)\*\*|`([^`]+)`|\*([^*]+)\*/g;

/** One block's text cut into plain text and bold, code and italic runs (not nested). */
export function inlinePieces(text: string): InlinePiece[] {
  const out: InlinePiece[] = [];
  let last = 0;
  for (const m of text.matchAll(INLINE)) {
    const at = m.index ?? 0;
    if (at > last) out.push({ kind: "text", text: text.slice(last, at) });
    if (m[1] !== undefined) out.push({ kind: "bold", text: m[1] });
    else if (m[2] !== undefined) out.push({ kind: "code", text: m[2] });
    else out.push({ kind: "italic", text: m[3] });
    last = at + m[0].length;
  }
  if (last < text.length) out.push({ kind: "text", text: text.slice(last) });
  return out;
}
