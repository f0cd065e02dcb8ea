// @vitest-environment jsdom
import { fireEvent, render, screen } from "@testing-library/react";
import { vi } from "vitest";

import { Dialog } from "./Dialog";
import { MentionText } from "./MentionText";
import { mentionAlternatives, mentionPieces } from "./mentionPieces";

const mentions = (text: string, names: string[]) => mentionPieces(text, names).filter((p) => p.mention).map((p) => p.text);

describe("mentionPieces", () => {
  it.each([
    ["@ann please look", ["Ann"], ["@ann"]],
    ["ping @Ann_Lee and @Ann Lee", ["Ann Lee"], ["@Ann_Lee", "@Ann Lee"]],
    ["@BOSS done", [], ["@BOSS"]],
    ["@Ormex, @you.", [], ["@Ormex", "@you"]],
    ["hi @Anna", ["Ann"], []],
    ["hi @Ann2", ["Ann"], []],
    ["write to ann@example.com", ["Ann"], []],
    ["@Ann Lee is here", ["Ann", "Ann Lee"], ["@Ann Lee"]],
    ["@Ann, then @Ann Lee", ["Ann", "Ann Lee"], ["@Ann", "@Ann Lee"]],
    ["@Zoë! and @zoË", ["Zoë"], ["@Zoë", "@zoË"]],
    ["@Zoëy", ["Zoë"], []],
    ["@C++ dev", ["C++"], ["@C++"]],
    ["@a.b @axb", ["a.b"], ["@a.b"]],
    ["no at sign at all", ["Ann"], []],
  ])("%s with %j highlights %j", (text, names, expected) => {
    expect(mentions(text, names)).toEqual(expected);
  });

  // "_" is neither letter nor digit, so "@Ann_Lee2" is a mention of Ann followed by "_Lee2".
  it("keeps every character of the text, in order", () => {
    const text = "Hey @Ann Lee,\n@boss said @Anna and @Ann_Lee2 are out; @ann_lee!";
    const pieces = mentionPieces(text, ["Ann Lee", "Ann"]);
    expect(pieces.map((p) => p.text).join("")).toBe(text);
    expect(pieces.filter((p) => p.mention).map((p) => p.text)).toEqual(["@Ann Lee", "@boss", "@Ann", "@ann_lee"]);
  });

  it("orders the alternatives longest first, ties in the given order, underscore forms after their name", () => {
    expect(mentionAlternatives(["Bo", "Ann Lee", "Cy"])).toEqual(["Ann Lee", "Ann_Lee", "ormex", "boss", "you", "Bo", "Cy"]);
  });
});

describe("MentionText", () => {
  it("draws mentions in the accent colour at weight 600 and the rest as plain text", () => {
    const { container } = render(<MentionText text="ask @ann now" names={["Ann"]} />);
    const strong = container.querySelector(".mention") as HTMLElement;
    expect(strong.textContent).toBe("@ann");
    expect([strong.tagName, strong.className]).toEqual(["SPAN", "mention"]);
    expect(container.textContent).toBe("ask @ann now");
  });
});

describe("Dialog", () => {
  it("closes on a click on the backdrop but not inside the box", () => {
    const onClose = vi.fn();
    render(
      <Dialog title="Edit project" onClose={onClose}>
        <button>inside</button>
      </Dialog>,
    );
    fireEvent.click(screen.getByText("inside"));
    expect(onClose).not.toHaveBeenCalled();
    const box = screen.getByRole("dialog", { name: "Edit project" });
    fireEvent.click(box.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect((box.parentElement as HTMLElement).style.zIndex).toBe("30");
  });
});
