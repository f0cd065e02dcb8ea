// Keyboard behaviour shared by every modal box: the focus moves in on open,
// Tab cycles inside, Escape closes as Cancel would, and on close the focus goes
// back to the control that opened the box.
import { useEffect, useRef, useState, type RefObject } from "react";

const TABBABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]",
].join(",");

/** The elements inside `root` that Tab reaches, in document order. */
export function tabbables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (el) => el.tabIndex >= 0 && !el.closest("[hidden],[inert]") && (el.getClientRects().length > 0 || !laysOut()),
  );
}

// A document without layout (a test's) gives no element a box, shown or not.
function laysOut(): boolean {
  return document.body.getClientRects().length > 0;
}

// The open boxes, innermost last: only the innermost one answers the keyboard.
const openBoxes: RefObject<HTMLElement>[] = [];

/**
 * Gives the box behind `boxRef` the behaviour of a modal dialog while it is
 * mounted. `onEscape` is the box's Cancel. A control inside that takes the
 * focus by itself on open (autoFocus) keeps it; otherwise the first control
 * gets it.
 */
export function useDialogFocus(boxRef: RefObject<HTMLElement>, onEscape: () => void): void {
  // Read while rendering, before a control of the box can take the focus.
  const [opener] = useState(() => (typeof document === "undefined" ? null : document.activeElement));
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    openBoxes.push(boxRef);
    const innermost = () => openBoxes[openBoxes.length - 1] === boxRef;

    if (!box.contains(document.activeElement)) {
      const first = tabbables(box)[0];
      if (first) first.focus();
      else {
        if (!box.hasAttribute("tabindex")) box.tabIndex = -1;
        box.focus();
      }
    }

    const onKey = (e: KeyboardEvent) => {
      // An Escape that ends a text composition belongs to the composition.
      if (!innermost() || e.defaultPrevented || e.isComposing) return;
      // WebKitGTK names Shift+Tab's key (GTK's left tab) "Unidentified"; its code is still "Tab".
      const tab = e.key === "Tab" || e.code === "Tab";
      if (e.key === "Escape") {
        e.preventDefault();
        escape.current();
      } else if (tab) {
        const stops = tabbables(box);
        if (stops.length === 0) {
          e.preventDefault();
          return;
        }
        const first = stops[0];
        const last = stops[stops.length - 1];
        const at = document.activeElement;
        if (!box.contains(at)) {
          e.preventDefault();
          (e.shiftKey ? last : first).focus();
        } else if (e.shiftKey && (at === first || at === box)) {
          e.preventDefault();
          last.focus();
        } else if (!e.shiftKey && at === last) {
          e.preventDefault();
          first.focus();
        }
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      const at = openBoxes.indexOf(boxRef);
      if (at >= 0) openBoxes.splice(at, 1);
      const focus = document.activeElement;
      const focusLost = focus === null || focus === document.body || box.contains(focus) || !focus.isConnected;
      if (focusLost && opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, [boxRef, opener]);
}
