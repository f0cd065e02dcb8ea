// @vitest-environment jsdom
// The focus and keys of the shared dialog layer and menu hook. The browser's
// own Tab step does not run in jsdom; what is tested is what the code adds:
// the wrap at both ends, Escape, and where the focus goes on open and close.
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { vi } from "vitest";

import { Modal } from "./Modal";
import { MenuButton } from "./MenuButton";
import { useMenu } from "./useMenu";

const focused = () => document.activeElement?.textContent || document.activeElement?.getAttribute("aria-label");
const key = (k: string, shift = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: k, shiftKey: shift });

/** A page with an opener button; the dialog holds the given controls. */
function Page({ inner, autoFocusSecond }: { inner?: boolean; autoFocusSecond?: boolean }) {
  const [open, setOpen] = useState(false);
  const [innerOpen, setInnerOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && (
        <Modal title="Outer" onClose={() => setOpen(false)}>
          <button type="button">First</button>
          <input aria-label="Second" autoFocus={autoFocusSecond} />
          <button type="button" disabled>
            Off
          </button>
          <button type="button" onClick={() => setInnerOpen(true)}>
            Last
          </button>
          {inner && innerOpen && (
            <Modal title="Inner" onClose={() => setInnerOpen(false)}>
              <button type="button">Only</button>
            </Modal>
          )}
        </Modal>
      )}
    </>
  );
}

const openDialog = () => {
  const opener = screen.getByRole("button", { name: "Open" });
  opener.focus();
  fireEvent.click(opener);
};

describe("a dialog from the keyboard", () => {
  it("takes the focus to its first control, keeps Tab inside and gives the focus back on Escape", () => {
    render(<Page />);
    openDialog();
    expect(focused()).toBe("First");
    key("Tab", true);
    expect(focused()).toBe("Last");
    key("Tab");
    expect(focused()).toBe("First");
    // Focus that wandered out (a control removed under it) comes back in on the next Tab.
    (document.activeElement as HTMLElement).blur();
    key("Tab");
    expect(focused()).toBe("First");
    key("Escape");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe("Open");
  });

  it("leaves the focus on a control that takes it by itself", () => {
    render(<Page autoFocusSecond />);
    openDialog();
    expect(focused()).toBe("Second");
    key("Escape");
    expect(focused()).toBe("Open");
  });

  it("answers Escape in the innermost of two dialogs only, and returns to its opener inside the outer one", () => {
    render(<Page inner />);
    openDialog();
    const last = screen.getByRole("button", { name: "Last" });
    last.focus();
    fireEvent.click(last);
    expect(focused()).toBe("Only");
    key("Tab");
    expect(focused()).toBe("Only");
    key("Escape");
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(focused()).toBe("Last");
    key("Escape");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe("Open");
  });
});

function Menu({ onPick }: { onPick: (what: string) => void }) {
  const menu = useMenu();
  const [dialog, setDialog] = useState(false);
  return (
    <>
      <button type="button" {...menu.buttonProps}>
        Actions
      </button>
      <button type="button">Elsewhere</button>
      {menu.open && (
        <div {...menu.menuProps}>
          <MenuButton label="Pause" onClick={() => (onPick("pause"), menu.setOpen(false))} />
          <MenuButton
            label="Rename…"
            onClick={() => {
              menu.setOpen(false);
              setDialog(true);
            }}
          />
          <MenuButton label="Delete" danger onClick={() => onPick("delete")} />
        </div>
      )}
      {dialog && (
        <Modal title="Rename" onClose={() => setDialog(false)}>
          <input aria-label="Name" />
        </Modal>
      )}
    </>
  );
}

describe("a menu from the keyboard", () => {
  const setup = () => {
    const onPick = vi.fn();
    render(<Menu onPick={onPick} />);
    const button = screen.getByRole("button", { name: "Actions" });
    button.focus();
    fireEvent.click(button);
    return { onPick, button };
  };

  it("opens on its first item, moves with the arrows and closes on Escape back to its button", () => {
    const { button } = setup();
    expect(button.getAttribute("aria-haspopup")).toBe("menu");
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(focused()).toBe("Pause");
    for (const [k, expected] of [
      ["ArrowDown", "Rename…"],
      ["ArrowDown", "Delete"],
      ["ArrowDown", "Pause"],
      ["ArrowUp", "Delete"],
      ["Home", "Pause"],
      ["End", "Delete"],
    ] as const) {
      key(k);
      expect(focused()).toBe(expected);
    }
    key("Escape");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(focused()).toBe("Actions");
    expect(button.getAttribute("aria-expanded")).toBe("false");
  });

  it("closes when the focus leaves it, and stays open while it moves between items", () => {
    setup();
    const items = screen.getAllByRole("menuitem");
    fireEvent.blur(items[0], { relatedTarget: items[1] });
    expect(screen.queryByRole("menu")).not.toBeNull();
    const elsewhere = screen.getByRole("button", { name: "Elsewhere" });
    fireEvent.blur(items[1], { relatedTarget: elsewhere });
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("returns the focus to its button after an item acts, and after a dialog the item opened", () => {
    const { onPick } = setup();
    fireEvent.click(screen.getByRole("menuitem", { name: "Pause" }));
    expect(onPick).toHaveBeenCalledWith("pause");
    expect(focused()).toBe("Actions");
    fireEvent.click(screen.getByRole("button", { name: "Actions" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Rename…" }));
    expect(focused()).toBe("Name");
    key("Escape");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe("Actions");
  });
});
