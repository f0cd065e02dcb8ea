import { useId, useRef, type CSSProperties, type ReactNode } from "react";

import { cx } from "../shell/classNames";
import { useDialogFocus } from "../shell/dialogFocus";
import "./controls.css";

export interface LayerProps {
  children?: ReactNode;
  /** Called on a click on the dimmed backdrop or on Escape (closing without saving). */
  onClose: () => void;
  /** Stacking layer: 20 full-window views, 30 dialogs, 40 a dialog opened from a dialog. */
  layer: number;
  /** Backdrop colour. */
  backdrop: string;
  /** Style of the centred box (class "section"), for sizes computed at run time. */
  box?: CSSProperties;
  /** Classes of the centred box beside its own: the sizes its caller chooses. */
  boxClassName?: string;
  /** Id of the box's heading. */
  labelledBy?: string;
}

/** A dimmed layer over the whole window holding one centred box; clicks inside the box stay there. */
export function Layer({ children, onClose, layer, backdrop, box, boxClassName, labelledBy }: LayerProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  useDialogFocus(boxRef, onClose);
  return (
    <div
      className="work-layer"
      onClick={() => onClose()}
      style={{ background: backdrop, zIndex: layer }}
    >
      <div
        ref={boxRef}
        className={cx("section layer-box", boxClassName)}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        onClick={(e) => e.stopPropagation()}
        style={box}
      >
        {children}
      </div>
    </div>
  );
}

export interface DialogProps {
  title: string;
  children?: ReactNode;
  /** Called on a click on the dimmed layer around the box or on Escape (closing without saving). */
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
    <Layer
      onClose={onClose}
      layer={layer}
      backdrop="rgba(0,0,0,.35)"
      labelledBy={titleId}
      box={{ width }}
      boxClassName="dialog-box"
    >
      <h3 id={titleId}>{title}</h3>
      {children}
    </Layer>
  );
}
