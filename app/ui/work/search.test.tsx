// @vitest-environment jsdom
import { cleanup, fireEvent, screen, within } from "@testing-library/react";

import { emptyCompanyData, type ChatMessage, type CompanyData } from "../../store/model";
import { searchCompany, searchExcerpt } from "./search";
import { SearchPage } from "./SearchPage";
import { comment, employee, project, task, workKit } from "./testing/workKit";

afterEach(cleanup);

const com = project("Company", { code: "COM", goal: "Grow", readme: "the README mentions zebra" });
const ann = employee("Ann", { persona: "likes giraffes", status: "terminated" });

function company(over: Partial<CompanyData> = {}): CompanyData {
  return { ...emptyCompanyData(), employees: [ann], projects: [com], ...over };
}

const message = (role: ChatMessage["role"], text: string, i = 0): ChatMessage => ({ id: `m${i}`, role, text, date: "2026-01-01T00:00:00.000Z" });

describe("searchExcerpt", () => {
  it.each([
    ["a needle near the start shows from the first character", "123456789needle" + "z".repeat(200), "needle", "123456789needle" + "z".repeat(54)],
    ["far in, 40 before and 60 from it", "a".repeat(500) + "needle" + "b".repeat(100), "needle", "a".repeat(40) + "needle" + "b".repeat(54)],
    ["line breaks become blanks", "one\ntwo\r\nneedle", "needle", "one two needle"],
    ["compared lower-cased", "Find the NEEDLE", "needle", "Find the NEEDLE"],
  ])("%s", (_, text, needle, excerpt) => {
    expect(searchExcerpt(text, needle)).toBe(excerpt);
  });
});

describe("searchCompany", () => {
  it("puts the exact key first, then key matches, newest first", () => {
    const t1 = task("One", { number: 1, projectID: com.id, updatedAt: "2026-01-01T00:00:00.000Z" });
    const t10 = task("Ten", { number: 10, projectID: com.id, updatedAt: "2026-01-05T00:00:00.000Z" });
    const t11 = task("Eleven", { number: 11, projectID: com.id, updatedAt: "2026-01-03T00:00:00.000Z" });
    const r = searchCompany(company({ tasks: [t10, t1, t11] }), "  com-1 ");
    expect(r.tasks.map((h) => [h.task.title, h.reason, h.exact])).toEqual([
      ["One", "Task COM-1", true],
      ["Ten", "Task key", false],
      ["Eleven", "Task key", false],
    ]);
  });

  it("gives each task the first reason that applies", () => {
    const data = company({
      tasks: [
        task("Zebra title", { comments: [comment("Ann", "zebra too")] }),
        task("Desc", { details: "all about a zebra crossing" }),
        task("Comment", { comments: [comment("You", "no"), comment("Bob", "see the\nzebra")] }),
        task("File", { attachments: [{ id: "f", name: "zebra.png", path: "/z", addedBy: "You", isOutput: false, date: "" }] }),
        task("Nothing"),
      ],
    });
    const r = searchCompany(data, "Zebra");
    expect(Object.fromEntries(r.tasks.map((h) => [h.task.title, h.reason]))).toEqual({
      "Zebra title": "Title",
      Desc: "Description: …all about a zebra crossing…",
      Comment: "Comment by Bob: …see the zebra…",
      File: "Attached file",
    });
    expect(r.projects.map((p) => p.name)).toEqual(["Company"]);
  });

  it("finds people whatever their status, and skills", () => {
    const data = company({ skills: [{ id: "s", employeeID: ann.id, name: "Draw", summary: "sketch giraffes", content: "", uses: 0, createdAt: "" }] });
    const r = searchCompany(data, "giraffe");
    expect([r.people.map((e) => e.name), r.skills.map((s) => s.name), r.total]).toEqual([["Ann"], ["Draw"], 2]);
  });

  it("lists and counts at most 40 chat messages, first employees' oldest first", () => {
    const bob = employee("Bob");
    const conversations = {
      [ann.id]: Array.from({ length: 30 }, (_, i) => message(i % 2 ? "user" : "assistant", `hello ${i}`, i)),
      [bob.id]: Array.from({ length: 30 }, (_, i) => message("assistant", `hello bob ${i}`, 100 + i)),
    };
    const r = searchCompany(company({ employees: [ann, bob], conversations }), "hello");
    expect(r.chats.length).toBe(40);
    expect(r.chats[0].message.text).toBe("hello 0");
    expect(r.chats[39].message.text).toBe("hello bob 9");
    expect(r.total).toBe(40);
  });

  it("searches nothing for a blank query", () => {
    expect(searchCompany(company(), "   ").total).toBe(0);
  });
});

describe("SearchPage", () => {
  it("leads to tasks and people, counts results, and clears", async () => {
    const { kit, open } = await workKit();
    try {
      const t = task("Plan the launch", { number: 7, projectID: com.id });
      const w = open({ employees: [ann], projects: [com], tasks: [t], conversations: { [ann.id]: [message("user", "about the launch plan")] } });
      const nav = { tasks: [] as string[], employees: [] as string[] };
      w.show(<SearchPage openTask={(id) => nav.tasks.push(id)} openEmployee={(id) => nav.employees.push(id)} />);
      const input = screen.getByLabelText("Search") as HTMLInputElement;
      expect(screen.getByText("Search everything")).toBeTruthy();

      fireEvent.change(input, { target: { value: "   " } });
      expect(screen.getByText("Search everything")).toBeTruthy();
      expect(screen.getByText("0 results")).toBeTruthy();

      fireEvent.change(input, { target: { value: "com-7" } });
      expect(screen.getByText("1 result")).toBeTruthy();
      const row = screen.getByText("Plan the launch").closest(".emp-row") as HTMLElement;
      expect(within(row).getByText("exact match")).toBeTruthy();
      fireEvent.click(row);

      fireEvent.change(input, { target: { value: "launch" } });
      expect(screen.getByText("2 results")).toBeTruthy();
      fireEvent.click(screen.getByText("You → Ann", { exact: false }).closest(".emp-row")!);
      expect(nav).toEqual({ tasks: [t.id], employees: [ann.id] });

      fireEvent.change(input, { target: { value: "Grow" } });
      fireEvent.click(screen.getByText("Company"));
      expect(nav.tasks.length + nav.employees.length).toBe(2);

      fireEvent.change(input, { target: { value: "qqq" } });
      expect(screen.getByText("No matches for “qqq”.")).toBeTruthy();
      fireEvent.click(screen.getByLabelText("Clear search"));
      expect(input.value).toBe("");
    } finally {
      await kit.dispose();
    }
  });

  it("takes the focus on open without a ring, and rings only while a Tab brought the focus", async () => {
    const { kit, open } = await workKit();
    try {
      open({}).show(<SearchPage openTask={() => undefined} openEmployee={() => undefined} />);
      const input = screen.getByLabelText("Search") as HTMLInputElement;
      expect([document.activeElement, input.style.outline]).toEqual([input, "none"]);
      // Tab and Shift+Tab as WebKitGTK reports them.
      for (const tab of [{ key: "Tab", code: "Tab" }, { key: "Unidentified", code: "Tab", shiftKey: true }]) {
        fireEvent.keyUp(input, tab);
        expect(input.style.outline).toBe("2px solid var(--accent)");
        fireEvent.blur(input);
        expect(input.style.outline).toBe("none");
      }
      fireEvent.keyUp(input, { key: "a", code: "KeyA" });
      expect(input.style.outline).toBe("none");
    } finally {
      await kit.dispose();
    }
  });
});
