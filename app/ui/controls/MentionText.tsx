import { useMemo } from "react";

import { mentionPieces } from "./mentionPieces";
import "./controls.css";

export interface MentionTextProps {
  /** The text to show. */
  text: string;
  /** The names of the company's employees. */
  names: readonly string[];
}

/** Shows a text with its @mentions of employees and of the owner in the accent colour. */
export function MentionText({ text, names }: MentionTextProps) {
  const pieces = useMemo(() => mentionPieces(text, names), [text, names]);
  return (
    <>
      {pieces.map((p, i) =>
        p.mention ? (
          <span key={i} className="mention">
            {p.text}
          </span>
        ) : (
          <span key={i}>{p.text}</span>
        ),
      )}
    </>
  );
}
