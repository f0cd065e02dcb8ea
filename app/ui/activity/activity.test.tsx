// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen } from "@testing-library/react";

import type { ActivityEntry } from "../../store/model";
import { ActivityPage } from "./ActivityPage";
import { employee, screenKit } from "../testing/screenKit";

afterEach(cleanup);

const entry = (id: string, kind: string, employeeID: string | null, text: string): ActivityEntry =>
  ({ id, kind, employeeID, text, date: "2026-03-14T09:30:00.000Z" }) as ActivityEntry;

describe("ActivityPage", () => {
  it("shows each entry with its kind's icon and a living employee's avatar, and clears at once", async () => {
    const { kit, open } = await screenKit();
    try {
      const ann = employee("Ann", { emoji: "🦊" });
      const w = open({
        employees: [ann],
        activity: [
          entry("1", "budget", ann.id, "Ann hit the budget"),
          entry("2", "skill", "emp-removed", "Skill learned"),
          entry("3", "message", null, "Turn started"),
          entry("4", "weird", null, "Unknown kind"),
        ],
      });
      w.show(<ActivityPage />);
      const row = (id: string) => document.querySelector(`[data-activity-id="${id}"]`) as HTMLElement;
      expect(row("1").firstElementChild!.textContent).toBe("💵");
      expect(row("1").querySelector(".avatar")!.textContent).toBe("🦊");
      expect(row("2").firstElementChild!.textContent).toBe("🎓");
      expect(row("2").querySelector(".avatar")).toBeNull();
      expect(row("3").firstElementChild!.textContent).toBe("💬");
      expect(row("4").firstElementChild!.textContent).toBe("");

      act(() => fireEvent.click(screen.getByText("Clear")));
      expect(w.data().activity).toEqual([]);
      expect(w.platform.host.dialogCalls).toEqual([]);
      expect(screen.getByText("Everything your employees do is audited here.")).toBeTruthy();
      expect((screen.getByText("Clear") as HTMLButtonElement).disabled).toBe(true);
    } finally {
      await kit.dispose();
    }
  });
});
