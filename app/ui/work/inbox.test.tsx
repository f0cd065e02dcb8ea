// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";

import { inboxContents, latestQuestion } from "./inbox";
import { InboxPage } from "./InboxPage";
import { comment, employee, project, task, workKit } from "./testing/workKit";

afterEach(cleanup);

const ann = employee("Ann");
const bob = employee("Bob", { status: "paused" });
const web = project("Web");

describe("inbox contents", () => {
  const blockedWeb = task("blocked web", { status: "blocked", projectID: web.id });
  const blockedLoose = task("blocked loose", { status: "blocked" });
  const review = task("review web", { status: "review", projectID: web.id });
  const other = task("other", { status: "inProgress" });
  const tasks = [blockedWeb, other, review, blockedLoose];
  const unread = { [ann.id]: 2, [bob.id]: 0 };
  const summary = (kind: Parameters<typeof inboxContents>[3], project: string) => {
    const c = inboxContents(tasks, [ann, bob], unread, kind, project);
    return [c.input.map((t) => t.title), c.review.map((t) => t.title), c.unread.map((u) => `${u.employee.name}:${u.count}`)];
  };

  it.each([
    ["all", "all", [["blocked web", "blocked loose"], ["review web"], ["Ann:2"]]],
    ["input", "all", [["blocked web", "blocked loose"], [], []]],
    ["review", "all", [[], ["review web"], []]],
    ["messages", "all", [[], [], ["Ann:2"]]],
    ["all", web.id, [["blocked web"], ["review web"], ["Ann:2"]]],
    ["all", "none", [["blocked loose"], [], ["Ann:2"]]],
  ] as const)("kind %s, project %s", (kind, projectFilter, expected) => {
    expect(summary(kind, projectFilter)).toEqual(expected);
  });

  it("asks with the newest 🙋 comment", () => {
    const t = task("q", { comments: [comment("Ann", "🙋 first?"), comment("You", "answer"), comment("Ann", "🙋 second?"), comment("Ann", "fine")] });
    expect(latestQuestion(t)!.text).toBe("🙋 second?");
    expect(latestQuestion(task("none", { comments: [comment("Ann", "no question")] }))).toBeUndefined();
  });
});

describe("InboxPage", () => {
  async function inbox(tasks: ReturnType<typeof task>[], unread: Record<string, number> = {}) {
    const { kit, open } = await workKit();
    const w = open({ employees: [ann, bob], projects: [web], tasks });
    w.store.setState({ unread });
    const nav = { tasks: [] as string[], employees: [] as string[] };
    w.show(<InboxPage openTask={(id) => nav.tasks.push(id)} openEmployee={(id) => nav.employees.push(id)} />);
    const card = (id: string) => document.querySelector(`[data-task-id="${id}"]`) as HTMLElement;
    return { kit, w, nav, card };
  }

  it("answers a blocked task: chat, open, unblock and resume", async () => {
    const t = task("Need logo", { status: "blocked", assigneeID: ann.id, comments: [comment("Ann", "🙋 Which colour?")] });
    const { kit, w, nav, card } = await inbox([t]);
    try {
      expect(screen.getByText("🙋 Needs your input (1)")).toBeTruthy();
      expect(within(card(t.id)).getByText("🙋 Which colour?")).toBeTruthy();
      fireEvent.click(within(card(t.id)).getByText("Answer in chat"));
      fireEvent.click(within(card(t.id)).getByText("Open task"));
      expect(nav).toEqual({ tasks: [t.id], employees: [ann.id] });
      fireEvent.click(within(card(t.id)).getByText("Unblock & resume"));
      const stored = w.task(t.id)!;
      expect([stored.status, stored.history.at(-1)!.change, stored.history.at(-1)!.author]).toEqual(["inProgress", "Unblocked", "You"]);
      expect(w.hooks.runTask).toHaveBeenCalledWith(w.store, t.id, ann.id);
      expect(screen.getByText("All clear — nothing waiting for you.")).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });

  it("shows no question box and no chat button when there is neither a question nor an assignee", async () => {
    const t = task("Orphan", { status: "blocked", assigneeID: "emp-gone", comments: [comment("X", "stuck")] });
    const { kit, card } = await inbox([t]);
    try {
      expect(within(card(t.id)).queryByText("Answer in chat")).toBeNull();
      expect(within(card(t.id)).queryByText("stuck")).toBeNull();
    } finally {
      await kit.dispose();
    }
  });

  it("approves or sends back a review task, with its newest comment cut at 200 characters and its outputs", async () => {
    const long = "x".repeat(500);
    const pass = task("Pass", {
      status: "review",
      assigneeID: ann.id,
      comments: [comment("Ann", "older"), comment("Ann", long)],
      attachments: [
        { id: "1", name: "report.md", path: "report.md", addedBy: "Ann", isOutput: true, date: "" },
        { id: "2", name: "brief.pdf", path: "/brief.pdf", addedBy: "You", isOutput: false, date: "" },
        { id: "3", name: "data.csv", path: "data.csv", addedBy: "Ann", isOutput: true, date: "" },
      ],
    });
    const back = task("Back", { status: "review", assigneeID: bob.id });
    const { kit, w, card } = await inbox([pass, back]);
    try {
      expect(within(card(pass.id)).getByText(`Ann: ${"x".repeat(200)}`)).toBeTruthy();
      expect(within(card(pass.id)).getByText("📄 report.md, data.csv")).toBeTruthy();
      fireEvent.click(within(card(pass.id)).getByText("Approve → Done"));
      expect([w.task(pass.id)!.status, w.task(pass.id)!.history.at(-1)!.change]).toEqual(["done", "Approved — review passed"]);
      fireEvent.click(within(card(back.id)).getByText("Request changes"));
      expect([w.task(back.id)!.status, w.task(back.id)!.history.at(-1)!.change]).toEqual(["inProgress", "Sent back from review"]);
      // Bob is paused: nothing starts.
      expect(w.hooks.runTask).not.toHaveBeenCalled();
      expect(w.task(pass.id)!.comments.length).toBe(2);
    } finally {
      await kit.dispose();
    }
  });

  it("counts tasks and unread messages in the title whatever the filters; Needs input alone can be all clear", async () => {
    const { kit, w, nav } = await inbox([task("r", { status: "review", projectID: web.id }), task("b", { status: "blocked" })], { [ann.id]: 3 });
    try {
      const pill = () => screen.getByRole("heading", { name: "Inbox" }).parentElement!.querySelector(".pill")!.textContent;
      expect(pill()).toBe("5");
      fireEvent.change(screen.getByLabelText("Project"), { target: { value: web.id } });
      expect(screen.queryByText("b")).toBeNull();
      expect(pill()).toBe("5");
      expect(screen.getByText("💬 Unread messages")).toBeTruthy();
      fireEvent.change(screen.getByLabelText("Kind"), { target: { value: "input" } });
      expect(screen.getByText("All clear — nothing waiting for you.")).toBeTruthy();
      fireEvent.change(screen.getByLabelText("Kind"), { target: { value: "messages" } });
      fireEvent.click(screen.getByText("Ann"));
      expect(nav.employees).toEqual([ann.id]);
      act(() => w.store.getState().markChatRead(ann.id));
      expect(pill()).toBe("2");
    } finally {
      await kit.dispose();
    }
  });
});

describe("a long inbox", () => {
  it("draws the cards near the top and brings a far one in by scrolling, where its actions work", async () => {
    const { kit, open } = await workKit();
    try {
      const waiting = Array.from({ length: 120 }, (_, i) => task(`Waiting ${i + 1}`, { status: i < 60 ? "blocked" : "review" }));
      const w = open({ employees: [ann], tasks: waiting });
      w.show(<InboxPage openTask={() => undefined} openEmployee={() => undefined} />);
      const drawn = () => [...document.querySelectorAll("[data-task-id]")].map((e) => e.getAttribute("data-task-id"));
      const last = waiting[119];
      expect(drawn()).toContain(waiting[0].id);
      expect(drawn()).not.toContain(last.id);
      expect(drawn().length).toBeLessThan(40);

      const scroller = screen.getByRole("heading", { name: "Inbox" }).closest(".page")!.parentElement!;
      act(() => {
        scroller.scrollTop = 1_000_000;
        fireEvent.scroll(scroller);
      });
      const card = document.querySelector(`[data-task-id="${last.id}"]`) as HTMLElement;
      expect(card).not.toBeNull();
      fireEvent.click(within(card).getByText("Approve → Done"));
      expect(w.task(last.id)!.status).toBe("done");
    } finally {
      await kit.dispose();
    }
  });
});
