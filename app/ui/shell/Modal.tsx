import { useId, useRef, type ReactNode } from "react";

import { useDialogFocus } from "./dialogFocus";

export interface ModalProps {
  title: string;
  children?: ReactNode;
  /** Called on a click on the dimmed layer around the panel, or on Escape. */
  onClose: () => void;
}

/** A centred dialog over the whole window; a click outside the panel closes it without saving. */
export function Modal({ title, children, onClose }: ModalProps) {
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, onClose);
  return (
    <div className="modal-backdrop" onClick={() => onClose()}>
      <div
        ref={panel}
        className="section modal-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onClick={(e) => e.stopPropagation()}
      >
        <h3 id={titleId}>{title}</h3>
        {children}
      </div>
    </div>
  );
}
