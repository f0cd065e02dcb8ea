// Keyboard behaviour of a drop-down menu and its button: the first item takes
// the focus on open, arrow keys move between items, Escape closes the menu and
// focus leaving it closes it too; the focus then returns to the button.
import { useCallback, useRef, useState, type FocusEvent, type KeyboardEvent, type MouseEvent } from "react";

import { arrowStep } from "./arrowStep";

const ITEM = '[role="menuitem"],[role="menuitemcheckbox"],[role="menuitemradio"]';

function itemsOf(menu: HTMLElement): HTMLElement[] {
  return [...menu.querySelectorAll<HTMLElement>(ITEM)].filter((el) => !(el as HTMLButtonElement).disabled);
}

export interface MenuControl {
  open: boolean;
  setOpen: (open: boolean | ((open: boolean) => boolean)) => void;
  /** Spread on the button that opens the menu. */
  buttonProps: {
    ref: (el: HTMLButtonElement | null) => void;
    "aria-haspopup": "menu";
    "aria-expanded": boolean;
    onClick: () => void;
    onKeyDown: (e: KeyboardEvent<HTMLButtonElement>) => void;
  };
  /** Spread on the element of role "menu". */
  menuProps: {
    ref: (el: HTMLDivElement | null) => void;
    role: "menu";
    onKeyDown: (e: KeyboardEvent<HTMLElement>) => void;
    onBlur: (e: FocusEvent<HTMLElement>) => void;
    onClickCapture: (e: MouseEvent<HTMLElement>) => void;
  };
}

export function useMenu(): MenuControl {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement | null>(null);
  const menu = useRef<HTMLDivElement | null>(null);

  const buttonRef = useCallback((el: HTMLButtonElement | null) => {
    button.current = el;
  }, []);

  const menuRef = useCallback((el: HTMLDivElement | null) => {
    const old = menu.current;
    menu.current = el;
    if (el) {
      itemsOf(el)[0]?.focus();
    } else if (old) {
      // The menu is going away: a focus left inside it (or dropped with it) goes back to its button.
      const at = document.activeElement;
      if (at === null || at === document.body || old.contains(at)) button.current?.focus();
    }
  }, []);

  const onMenuKey = (e: KeyboardEvent<HTMLElement>) => {
    const el = menu.current;
    if (!el) return;
    if (e.key === "Escape") {
      // The menu's own Escape: a dialog around it stays open.
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      button.current?.focus();
      return;
    }
    const items = itemsOf(el);
    const to = arrowStep(e.key, items.indexOf(document.activeElement as HTMLElement), items.length, "vertical");
    if (to < 0) return;
    e.preventDefault();
    items[to].focus();
  };

  const onMenuBlur = (e: FocusEvent<HTMLElement>) => {
    const next = e.relatedTarget;
    if (next instanceof Node && !menu.current?.contains(next) && !button.current?.contains(next)) setOpen(false);
  };

  // An item that acts and closes hands the focus to the button first, so a
  // dialog it opens returns the focus there when it closes.
  const onMenuClickCapture = (e: MouseEvent<HTMLElement>) => {
    if (e.target instanceof Element && e.target.closest('[role="menuitem"]')) button.current?.focus();
  };

  return {
    open,
    setOpen,
    buttonProps: {
      ref: buttonRef,
      "aria-haspopup": "menu",
      "aria-expanded": open,
      onClick: () => setOpen((o) => !o),
      onKeyDown: (e) => {
        if (e.key === "ArrowDown" && !open) {
          e.preventDefault();
          setOpen(true);
        }
      },
    },
    menuProps: { ref: menuRef, role: "menu", onKeyDown: onMenuKey, onBlur: onMenuBlur, onClickCapture: onMenuClickCapture },
  };
}
