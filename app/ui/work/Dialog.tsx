import { useId, type ReactNode } from "react";

export interface DialogProps {
  title: string;
  children?: ReactNode;
  /** Called on a click on the dimmed layer around the box (closing without saving). */
  onClose: () => void;
  /** Stacking layer: 30 for a dialog, 40 for a dialog opened from a dialog. */
  layer?: number;
  /** Width of the box in pixels (500 unless a dialog needs more room). */
  width?: number;
}

/** A centred box over the whole window, scrolling when its contents are taller than the window allows. */
export function Dialog({ title, children, onClose, layer = 30, width = 500 }: DialogProps) {
  const titleId = useId();
  return (
    <div
      className="dialog-layer"
      onClick={() => onClose()}
      style={{
        position: "fixed",
        inset: 0,
        background: "rgba(0,0,0,.35)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        zIndex: layer,
      }}
    >
      <div
        className="section"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onClick={(e) => e.stopPropagation()}
        style={{ width, maxWidth: "90vw", maxHeight: "85vh", overflowY: "auto", boxSizing: "border-box", margin: 0 }}
      >
        <h3 id={titleId}>{title}</h3>
        {children}
      </div>
    </div>
  );
}
