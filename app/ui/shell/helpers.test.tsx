// @vitest-environment jsdom
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { fireEvent, render, screen } from "@testing-library/react";
import { vi } from "vitest";

import { installPlatform } from "../../platform";
import { createNodePlatform, type NodePlatform } from "../../platform/node";
import { employee } from "../../store/testing/storeKit";
import { EmployeeAvatar } from "./EmployeeAvatar";
import { iconTable, type IconName } from "./icons";
import { MenuButton } from "./MenuButton";
import { Modal } from "./Modal";
import { openInBrowser } from "./openInBrowser";
import { SvgIcon } from "./SvgIcon";

describe("iconTable", () => {
  it("holds the 29 icons in their order, drawn with strokes only", () => {
    expect(Object.keys(iconTable)).toEqual([
      "dashboard", "search", "inbox", "employees", "tasks", "projects", "orgChart", "skills", "activity", "plug",
      "terminal", "repeat", "globe", "settings", "building", "cpu", "play", "stop", "send", "plus", "close", "edit",
      "trash", "paperclip", "doc", "sparkles", "check", "pause", "chevronRight",
    ]);
    for (const markup of Object.values(iconTable)) {
      expect(markup).not.toMatch(/fill=/);
      expect(markup).toMatch(/^<(path|circle|rect)/);
    }
  });
});

describe("SvgIcon", () => {
  it("draws the named icon with the fixed stroke attributes and a default size of 17", () => {
    const { container } = render(<SvgIcon name="check" className="fi" />);
    const svg = container.querySelector("svg")!;
    expect(Object.fromEntries([...svg.attributes].map((a) => [a.name, a.value]))).toMatchObject({
      class: "no-shrink fi",
      width: "17",
      height: "17",
      viewBox: "0 0 24 24",
      fill: "none",
      stroke: "currentColor",
      "stroke-width": "1.7",
      "stroke-linecap": "round",
      "stroke-linejoin": "round",
    });
    expect([...svg.children].map((c) => `${c.tagName}:${c.getAttribute("d")}`)).toEqual(["path:M20 6L9 17l-5-5"]);
  });

  it("draws an unknown name as an empty icon of the given size", () => {
    const { container } = render(<SvgIcon name={"nope" as IconName} />);
    const svg = container.querySelector("svg")!;
    expect([svg.getAttribute("width"), svg.getAttribute("height"), svg.innerHTML]).toEqual(["17", "17", ""]);
    const { container: big } = render(<SvgIcon name={"toString" as IconName} size={30} />);
    expect(big.querySelector("svg")!.innerHTML).toBe("");
  });
});

describe("EmployeeAvatar", () => {
  it.each([
    ["active", 34, "17px", "10.2px", "rgb(52, 199, 89)"],
    ["paused", 22, "11px", "6.6px", "rgb(255, 149, 0)"],
    ["terminated", 40, "20px", "12px", "rgb(142, 142, 147)"],
    ["onLeave", 34, "17px", "10.2px", "rgb(142, 142, 147)"],
  ])("a %s employee at size %i", (status, size, font, dot, colour) => {
    const e = employee("Ada", { status: status as "active", emoji: "🦊", colorHex: "#123456" });
    const { container } = render(<EmployeeAvatar e={e} size={size} />);
    const avatar = container.querySelector<HTMLElement>(".avatar")!;
    expect(avatar.textContent).toBe("🦊");
    expect([avatar.style.width, avatar.style.fontSize, avatar.style.background]).toEqual([`${size}px`, font, "rgb(18, 52, 86)"]);
    const d = avatar.querySelector<HTMLElement>(".dot")!;
    expect([d.style.width, d.style.height, d.style.background]).toEqual([dot, dot, colour]);
  });

  it("shows no dot when asked not to", () => {
    const { container } = render(<EmployeeAvatar e={employee("Ada")} dot={false} />);
    expect(container.querySelector(".dot")).toBeNull();
  });
});

describe("MenuButton", () => {
  it("is a plain full-width entry, in the danger colour when destructive", () => {
    const onClick = vi.fn();
    render(
      <>
        <MenuButton label="Rename" onClick={onClick} />
        <MenuButton label="Delete" onClick={onClick} danger />
      </>,
    );
    const rename = screen.getByRole("menuitem", { name: "Rename" });
    expect(rename.tagName).toBe("BUTTON");
    expect(rename.className).toBe("menu-entry");
    expect(screen.getByRole("menuitem", { name: "Delete" }).className).toBe("menu-entry danger");
    fireEvent.click(rename);
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe("Modal", () => {
  it("closes on a click on the dimmed layer, not inside its panel", () => {
    const onClose = vi.fn();
    render(
      <Modal title="Rename company" onClose={onClose}>
        <input aria-label="name" />
      </Modal>,
    );
    const panel = screen.getByRole("dialog", { name: "Rename company" });
    expect(panel.className).toBe("section modal-panel");
    expect(screen.getByRole("heading", { level: 3 }).textContent).toBe("Rename company");
    fireEvent.click(screen.getByLabelText("name"));
    fireEvent.click(panel);
    expect(onClose).not.toHaveBeenCalled();
    const layer = panel.parentElement!;
    expect(layer.className).toBe("modal-backdrop");
    fireEvent.click(layer);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("openInBrowser", () => {
  let root: string;
  let p: NodePlatform;
  beforeEach(async () => {
    root = await mkdtemp(join(tmpdir(), "ormex-shell-"));
    p = createNodePlatform({ root });
    installPlatform(p);
  });
  afterEach(async () => {
    vi.restoreAllMocks();
    await rm(root, { recursive: true, force: true });
  });

  it("hands a web address to the host's opener", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openInBrowser("https://example.com/a?b=1");
    expect(p.host.opened).toEqual(["https://example.com/a?b=1"]);
    expect(open).not.toHaveBeenCalled();
  });

  it("offers an address the opener refuses to the web view, and never fails", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await expect(openInBrowser("file:///etc/passwd")).resolves.toBeUndefined();
    expect(p.host.opened).toEqual([]);
    expect(open).toHaveBeenCalledWith("file:///etc/passwd", "_blank", "noopener");
    open.mockImplementation(() => {
      throw new Error("refused");
    });
    await expect(openInBrowser("javascript:alert(1)")).resolves.toBeUndefined();
  });
});
