// React elements for the Markdown subset (see markdown.ts). Every text goes
// in as a text node: nothing of a document is ever read as markup.
import type { ReactNode } from "react";

import { inlinePieces, type MarkdownBlock } from "./markdown";

const inlineCode = { background: "var(--panel-2)", padding: "1px 4px", borderRadius: 4 } as const;

/** One block's text with its bold, inline code and italic runs as elements. */
export function renderInlineMarkdown(text: string): ReactNode[] {
  return inlinePieces(text).map((p, i) => {
    switch (p.kind) {
      case "bold":
        return <strong key={i}>{p.text}</strong>;
      case "code":
        return (
          <code key={i} style={inlineCode}>
            {p.text}
          </code>
        );
      case "italic":
        return <em key={i}>{p.text}</em>;
      default:
        return p.text;
    }
  });
}

function Heading({ level, id, text }: { level: number; id: string; text: string }) {
  const big = level <= 2;
  const style = {
    marginTop: big ? 24 : 14,
    ...(big ? { borderBottom: "1px solid var(--border)", paddingBottom: 6 } : {}),
  };
  switch (level) {
    case 1:
      return <h1 id={id} style={style}>{text}</h1>;
    case 2:
      return <h2 id={id} style={style}>{text}</h2>;
    case 3:
      return <h3 id={id} style={style}>{text}</h3>;
    default:
      return <h4 id={id} style={style}>{text}</h4>;
  }
}

export function MarkdownBlockView({ block }: { block: MarkdownBlock }) {
  switch (block.t) {
    case "h":
      return <Heading level={block.level} id={block.id} text={block.text} />;
    case "p":
      return <p style={{ lineHeight: 1.6 }}>{renderInlineMarkdown(block.text)}</p>;
    case "li":
      return (
        <div style={{ display: "flex", gap: 8, margin: "3px 0" }}>
          <span className="muted">•</span>
          <span>{renderInlineMarkdown(block.text)}</span>
        </div>
      );
    case "code":
      return (
        <pre style={{ background: "var(--panel-2)", padding: 12, borderRadius: 8, overflowX: "auto" }}>
          <code>{block.text}</code>
        </pre>
      );
    case "quote":
      return (
        <blockquote style={{ borderLeft: "3px solid var(--accent)", margin: "8px 0", paddingLeft: 12, color: "var(--text-dim)" }}>
          {renderInlineMarkdown(block.text)}
        </blockquote>
      );
    case "hr":
      return <hr style={{ border: "none", borderTop: "1px solid var(--border)" }} />;
    default:
      return null;
  }
}
