// Every page in the real window, at its default size and at its minimum size,
// with a company holding every kind of record and an approval waiting. The
// checks are geometry, not pixels: what the owner must reach stays inside the
// window at every scroll position. Screenshots of each page are kept.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchApp, type App } from "./harness";

const STORE = "window.__ORMEX_STORE__";

const SIZES = [
  { name: "default", width: 1180, height: 760 },
  { name: "minimum", width: 980, height: 640 },
] as const;

const PAGES = ["Dashboard", "Search", "Inbox", "Employees", "Tasks", "Projects", "Org Chart", "Skills", "Connectors", "Activity", "Settings"];

// A company with employees, chats, projects, tasks with subtasks, comments,
// files and history, recurring tasks, skills, a connector and activity. Long
// names and titles on purpose: they are what squeezes a row.
const SEED = `
  const s = ${STORE}.getState();
  s.updateSettings({ ollamaBaseURL: "http://127.0.0.1:9" });
  const now = new Date();
  const iso = now.toISOString();
  const month = now.getFullYear() + "-" + String(now.getMonth() + 1).padStart(2, "0");
  const people = [
    ["emp-1", "Ada Lovelace", "Head of Research and Development", "🧪", "#5B8DEF"],
    ["emp-2", "Grace Hopper", "Senior Compiler Engineer", "🛠️", "#34C759"],
    ["emp-3", "Katherine Johnson", "Orbital Mechanics Analyst", "🚀", "#FF9500"],
    ["emp-4", "Hedy Lamarr", "Wireless Communications Lead", "📡", "#AF52DE"],
  ];
  for (const [id, name, title, emoji, colorHex] of people) {
    s.addEmployee({ id, name, title, department: "Engineering", emoji, colorHex, managerID: id === "emp-1" ? null : "emp-1",
      provider: "ollama", modelID: "llama3.1", persona: "", status: "active", allowShell: true, allowFiles: true,
      learningEnabled: false, monthlyBudget: 50, monthlySpend: { [month]: 12.345 }, monthlyTokens: { [month]: 123456 },
      memoryNotes: ["Prefers short reports."], createdAt: iso });
  }
  for (let i = 0; i < 40; i++) {
    s.appendMessage("emp-1", { id: "m" + i, role: i % 2 ? "assistant" : "user", date: iso,
      text: "Message " + i + ": please look at the quarterly figures and tell me what changed since last month." });
  }
  const projects = [["p-1", "Quarterly Research Programme", "QRP"], ["p-2", "Website Relaunch", "WEB"]];
  for (const [id, name, code] of projects) {
    s.addProject({ id, name, code, goal: "Ship it before the end of the quarter with every stakeholder on board.", paused: id === "p-2",
      readme: "# " + name + "\\n\\nNotes.", createdAt: iso });
  }
  // A project name long enough to widen every list of projects it is in.
  s.addProject({ id: "p-3", name: "The Extraordinarily Long Cross-Departmental Research and Development Programme of the Decade",
    code: "XDR", goal: "Find out.", paused: false, readme: "", createdAt: iso });
  s.addTask({ id: "t-long", number: 0, title: "Plan the programme", details: "", status: "backlog", priority: "high",
    assigneeID: "emp-1", projectID: "p-3", parentTaskID: null, comments: [], history: [], attachments: [], createdAt: iso, updatedAt: iso },
    "You", false);
  const states = ["backlog", "inProgress", "blocked", "review", "done"];
  const priorities = ["low", "medium", "high", "urgent"];
  for (let i = 0; i < 24; i++) {
    s.addTask({ id: "t-" + i, number: 0, title: "Compile the detailed quarterly figures for the board meeting, part " + (i + 1),
      details: "Collect every figure.\\nCheck them twice.", status: states[i % 5], priority: priorities[i % 4],
      assigneeID: people[i % 4][0], projectID: i % 3 === 2 ? null : projects[i % 2][0], parentTaskID: i > 0 && i % 6 === 0 ? "t-1" : null,
      comments: [], history: [], attachments: [], createdAt: iso, updatedAt: iso }, "You", false);
  }
  for (const id of ["t-1", "t-2"]) {
    s.addComment(id, "You", "Please have a look at the figures.");
    s.attachFile(id, "brief.md", "/tmp/brief.md", "You", false);
    s.attachFile(id, "figures-with-a-long-file-name.xlsx", "/tmp/figures-with-a-long-file-name.xlsx", "You", false);
  }
  for (let i = 0; i < 3; i++) {
    s.addSchedule({ id: "s-" + i, title: "Weekly sales report " + i, details: "Summarise the week.", assigneeID: "emp-2",
      projectID: "p-1", priority: "medium", kind: "weekly", hour: 9, minute: 0, weekday: 2, dayOfMonth: 1, everyHours: 4,
      runAt: iso, enabled: i !== 1, lastRunAt: null, nextRunAt: null, createdAt: iso });
  }
  for (let i = 0; i < 6; i++) s.upsertSkill("emp-" + (1 + (i % 4)), "skill-" + i, "Summarises a long report into a page.", "Steps.");
  s.addConnector({ id: "c-1", name: "Issue tracker", enabled: false, transport: "http", url: "http://127.0.0.1:9/mcp", headers: {},
    oauthClientID: "", oauthClientSecret: "", command: "", args: [], env: {}, auth: null,
    tools: [{ name: "create_issue", description: "Creates an issue.", inputSchema: {}, readOnly: false }],
    lastError: null, lastRefreshed: null, disabledTools: [] });
  for (let i = 0; i < 30; i++) s.log("task", "emp-" + (1 + (i % 4)), "Worked on the quarterly figures, step " + i);
  s.setSelectedEmployee("emp-1");
  s.setSelectedTask("t-1");
  // Never answered in this test: the bar must stay in view while it waits.
  void s.requestApproval({ kind: "terminal", employeeID: "emp-1", taskID: "t-1", title: "Run a terminal command",
    detail: "make deploy\\n  --target production\\n  --verbose\\n  --region eu-west-1\\n  --confirm\\n  --notify owner" });
  void s.requestApproval({ kind: "connector", employeeID: "emp-2", taskID: null, title: "Use Issue tracker: create_issue", detail: "{}" });
`;

/** The box of the first element matching a selector, in viewport coordinates, or null. */
const BOX = `
  const box = (sel) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height };
  };`;

interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
  width: number;
  height: number;
}

function expectInside(box: Box | null, size: { width: number; height: number }, what: string): void {
  expect(box, `${what} is shown`).not.toBeNull();
  const b = box!;
  expect(b.height, `${what} has a height`).toBeGreaterThan(0);
  expect(
    { top: b.top >= 0, left: b.left >= 0, bottom: b.bottom <= size.height, right: b.right <= size.width },
    `${what} ${JSON.stringify(b)} inside ${size.width}×${size.height}`,
  ).toEqual({ top: true, left: true, bottom: true, right: true });
}

describe("the screens at the real window size", () => {
  let app: App;

  beforeAll(async () => {
    app = await launchApp();
    await app.session.waitFor(`return !!${STORE} && ${STORE}.getState().ready`, "the company store to be ready");
    await app.session.executeScript(SEED);
    await app.session.waitFor("return !!document.querySelector('.content [role=alert]')", "the approval bar");
  });

  afterAll(() => app?.close());

  const openPage = async (label: string) => {
    const s = app.session;
    await s.executeScript("[...document.querySelectorAll('.navitem')].find((b) => b.querySelector('.lbl').textContent === arguments[0]).click()", [label]);
    await s.waitFor(`return document.querySelector('.navitem.active .lbl')?.textContent === ${JSON.stringify(label)}`, `the ${label} page`);
  };

  // Scrolls every scrolling box of the content area to its end, then waits for a frame to be laid out.
  const scrollToBottom = () =>
    app.session.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      for (const el of [document.querySelector('.content'), ...document.querySelectorAll('.content *')]) {
        if (el.scrollHeight > el.clientHeight) el.scrollTop = el.scrollHeight;
      }
      requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`);

  for (const size of SIZES) {
    describe(`at ${size.width}×${size.height}`, () => {
      beforeAll(async () => {
        await app.session.command("POST", "/window/rect", { width: size.width, height: size.height });
        await app.session.waitFor(
          `return innerWidth === ${size.width} && innerHeight === ${size.height}`,
          `the window at ${size.width}×${size.height}`,
        );
      });

      it("keeps the approval bar, and the chat's composer, in view on every page after scrolling to the bottom", async () => {
        const s = app.session;
        for (const page of PAGES) {
          await openPage(page);
          if (page === "Employees") await s.waitFor("return !!document.querySelector('.composer textarea')", "the chat's composer");
          await scrollToBottom();
          const boxes = await s.executeScript<{ bar: Box | null; page: Box | null; composer: Box | null }>(
            `${BOX} return { bar: box('.content [role=alert]'), page: box('.content-page'), composer: box('.composer') };`,
          );
          expectInside(boxes.bar, size, `the approval bar on ${page}`);
          // The page fits the height under the bar: what it holds scrolls inside it.
          expectInside(boxes.page, size, `the ${page} page`);
          expect(boxes.page!.top).toBeGreaterThanOrEqual(boxes.bar!.bottom - 1);
          if (page === "Employees") expectInside(boxes.composer, size, "the composer");
          await app.screenshot(`layout-${size.name}-${page.toLowerCase().replace(/ /g, "-")}`);
        }
      });

      it("keeps task titles readable and the board's toolbar in one row with the detail panel open", async () => {
        const s = app.session;
        await openPage("Tasks");
        await s.waitFor(`return !!document.querySelector('aside[aria-label="Task detail"]')`, "the detail panel");
        const list = await s.executeScript<{ narrowest: number; rows: number; oneRow: boolean }>(`
          const widths = [...document.querySelectorAll('.work-task-row .task-title')].map((e) => e.getBoundingClientRect().width);
          // One row: every control's vertical extent overlaps every other's.
          const boxes = [...document.querySelectorAll('[data-board-toolbar] > *')].map((e) => e.getBoundingClientRect());
          const oneRow = Math.max(...boxes.map((b) => b.top)) < Math.min(...boxes.map((b) => b.bottom));
          return { narrowest: Math.min(...widths), rows: widths.length, oneRow };`);
        expect(list.rows).toBeGreaterThan(0);
        expect(list.narrowest).toBeGreaterThanOrEqual(120);
        // At the minimum size the toolbar may wrap; at the default size it must not.
        if (size.name === "default") expect(list.oneRow).toBe(true);
        await app.screenshot(`layout-${size.name}-tasks-detail`);

        await s.executeScript(`const v = document.querySelector('select[aria-label=View]');
          Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(v, 'kanban');
          v.dispatchEvent(new Event('change', { bubbles: true }));`);
        await s.waitFor("return !!document.querySelector('[data-column] [data-task-title]')", "the kanban board");
        const kanban = await s.executeScript<number>(
          "return Math.min(...[...document.querySelectorAll('[data-column] [data-task-title]')].map((e) => e.getBoundingClientRect().width))",
        );
        expect(kanban).toBeGreaterThanOrEqual(120);
        await app.screenshot(`layout-${size.name}-kanban-detail`);
      });

      it("lets nothing in the task detail panel make it scroll sideways, a very long project name included", async () => {
        const s = app.session;
        await openPage("Tasks");
        await s.executeScript(`${STORE}.getState().setSelectedTask("t-long")`);
        try {
          await s.waitFor(
            `return document.querySelector('aside[aria-label="Task detail"]')?.textContent.includes("Plan the programme")`,
            "the detail of the task in the long-named project",
          );
          // The panel and every box in it that scrolls: none may be wider inside than it shows.
          const wide = await s.executeScript<Array<{ what: string; scrollWidth: number; clientWidth: number }>>(`
            const panel = document.querySelector('aside[aria-label="Task detail"]');
            const scrolls = (el) => el === panel || /auto|scroll/.test(getComputedStyle(el).overflowX);
            return [panel, ...panel.querySelectorAll('*')].filter(scrolls)
              .map((el) => ({ what: el.tagName.toLowerCase() + '.' + el.className, scrollWidth: el.scrollWidth, clientWidth: el.clientWidth }))
              .filter((b) => b.scrollWidth > b.clientWidth);`);
          expect(wide).toEqual([]);
          await app.screenshot(`layout-${size.name}-task-detail-long-project`);
        } finally {
          await s.executeScript(`${STORE}.getState().setSelectedTask("t-1")`);
        }
      });
    });
  }
});
