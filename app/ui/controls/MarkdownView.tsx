// React elements for the Markdown subset (see markdown.ts). Every text goes
// in as a text node: nothing of a document is ever read as markup.
import type { ReactNode } from "react";

import { inlinePieces, type MarkdownBlock } from "./markdown";
import "./controls.css";

/** One block's text with its bold, inline code and italic runs as elements. */
export function renderInlineMarkdown(text: string): ReactNode[] {
  return inlinePieces(text).map((p, i) => {
    switch (p.kind) {
      case "bold":
        return <strong key={i}>{p.text}</strong>;
      case "code":
        return (
          <code key={i} className="md-code">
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
  // The two top levels open a part of the document under a rule.
  const className = level <= 2 ? "md-heading major" : "md-heading";
  switch (level) {
    case 1:
      return <h1 id={id} className={className}>{text}</h1>;
    case 2:
      return <h2 id={id} className={className}>{text}</h2>;
    case 3:
      return <h3 id={id} className={className}>{text}</h3>;
    default:
      return <h4 id={id} className={className}>{text}</h4>;
  }
}

export function MarkdownBlockView({ block }: { block: MarkdownBlock }) {
  switch (block.t) {
    case "h":
      return <Heading level={block.level} id={block.id} text={block.text} />;
    case "p":
      return <p className="md-paragraph">{renderInlineMarkdown(block.text)}</p>;
    case "li":
      return (
        <div className="md-item">
          <span className="muted">•</span>
          <span>{renderInlineMarkdown(block.text)}</span>
        </div>
      );
    case "code":
      return (
        <pre className="md-code-block">
          <code>{block.text}</code>
        </pre>
      );
    case "quote":
      return (
        <blockquote className="md-quote">
          {renderInlineMarkdown(block.text)}
        </blockquote>
      );
    case "hr":
      return <hr className="md-rule" />;
    default:
      return null;
  }
}
