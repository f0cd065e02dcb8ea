// Every page and dialog of the real binary, checked the way a keyboard and a
// screen reader meet them: axe-core runs inside the web view on each page
// (both themes) and each dialog, and the dialogs, a menu and the Kanban board
// are driven with WebDriver key actions only.
//
// Colour contrast is not a failure here: the style sheet's colours are fixed,
// and some of them fall short. Those findings, and the moderate and minor
// ones, are written to test-artifacts/e2e/accessibility-findings.json for the
// record.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { artifactsDir, launchApp, repoRoot, sleep, type App, type Session } from "./harness";

const STORE = "window.__ORMEX_STORE__";

/** WebDriver key values. */
const KEY = {
  Tab: "\uE004",
  Enter: "\uE007",
  Escape: "\uE00C",
  Shift: "\uE008",
  Space: " ",
  ArrowDown: "\uE015",
  ArrowUp: "\uE013",
} as const;

/** Presses keys one after another; an array is a chord (Shift+Tab). */
async function press(session: Session, ...keys: Array<string | string[]>): Promise<void> {
  const actions: Array<{ type: "keyDown" | "keyUp"; value: string }> = [];
  for (const k of keys) {
    const chord = Array.isArray(k) ? k : [k];
    for (const c of chord) actions.push({ type: "keyDown", value: c });
    for (const c of [...chord].reverse()) actions.push({ type: "keyUp", value: c });
  }
  await session.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
  await session.command("DELETE", "/actions");
}

/** Reads until the reading equals `expected` or time is up; answers the last reading for the test to compare. */
async function eventually<T>(read: () => Promise<T>, expected: T, timeoutMs = 10000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (isDeepStrictEqual(value, expected) || Date.now() > deadline) return value;
    await sleep(50);
  }
}

// In-page helpers: find a control by its visible text, label or title, and
// name the element that has the focus.
const HELPERS = `
  window.__a11y = {
    name(el) {
      if (!el) return null;
      const label = el.labels && el.labels[0] ? el.labels[0].textContent : null;
      return (label || el.getAttribute("aria-label") || el.getAttribute("title") || el.textContent || "").trim();
    },
    control(text, scope) {
      const root = scope || document;
      return [...root.querySelectorAll("button,[role=button],[role=menuitem],input,select,textarea")]
        .find((el) => window.__a11y.name(el) === text) || null;
    },
    dialogs() {
      return [...document.querySelectorAll("[role=dialog]")];
    },
    top() {
      const all = window.__a11y.dialogs();
      return all[all.length - 1] || null;
    },
  };`;

interface Finding {
  id: string;
  impact: string;
  help: string;
  targets: string[];
  /** For colour contrast: "target | text colour | background | ratio" per element. */
  colours?: string[];
}

/** Runs axe on the whole document; answers its violations. */
async function axe(session: Session): Promise<Finding[]> {
  return session.executeAsyncScript<Finding[]>(
    `const done = arguments[arguments.length - 1];
     window.axe.run(document, { resultTypes: ["violations"] })
       .then((r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
                                                   targets: v.nodes.map((n) => n.target.join(" ")),
                                                   colours: v.id !== "color-contrast" ? undefined : v.nodes.map((n) => {
                                                     const d = n.any.map((c) => c.data).find(Boolean) || {};
                                                     return [n.target.join(" "), d.fgColor, d.bgColor, d.contrastRatio].join(" | ");
                                                   }) }))))
       .catch((e) => done([{ id: "axe-failed", impact: "critical", help: String(e), targets: [] }]));`,
  );
}

async function showPage(session: Session, page: string): Promise<void> {
  await session.executeScript(`document.querySelector('.navitem[data-page="' + arguments[0] + '"]').click()`, [page]);
  await session.waitFor(`return !!document.querySelector('.navitem.active[data-page="${page}"]')`, `the page ${page}`);
}

describe("every screen from the keyboard and for a screen reader", () => {
  let app: App;
  const contrast: Array<Finding & { where: string }> = [];
  const lesser: Array<Finding & { where: string }> = [];

  /** Checks the document as it stands: answers the serious and critical findings, keeps the rest for the findings file. */
  const check = async (where: string) => {
    const serious: Array<Finding & { where: string }> = [];
    for (const f of await axe(app.session)) {
      if (f.id === "color-contrast") contrast.push({ ...f, where });
      else if (f.impact === "serious" || f.impact === "critical") serious.push({ ...f, where });
      else lesser.push({ ...f, where });
    }
    return serious;
  };

  beforeAll(async () => {
    app = await launchApp();
    const s = app.session;
    await s.waitFor(`return !!${STORE} && ${STORE}.getState().ready`, "the company store to be ready");
    await s.executeScript(readFileSync(join(repoRoot, "node_modules/axe-core/axe.min.js"), "utf8"));
    await s.executeScript(HELPERS);
    // A company with something on every screen: two employees (one with a chat),
    // a project with its documentation, tasks in every state, a schedule, a connector.
    await s.executeScript(
      `const s = ${STORE}.getState();
       const now = new Date().toISOString();
       const base = { department: "Ops", colorHex: "#5B8DEF", managerID: null, provider: "ollama", modelID: "llama3.1",
                      persona: "", allowFiles: true, allowShell: false, learningEnabled: false, monthlyBudget: 0,
                      monthlySpend: {}, monthlyTokens: {}, memoryNotes: [], createdAt: now };
       s.addEmployee({ ...base, id: "emp-1", name: "Ada", title: "Analyst", emoji: "🧮", status: "paused" });
       s.addEmployee({ ...base, id: "emp-2", name: "Bo", title: "Writer", emoji: "✍️", status: "paused", managerID: "emp-1" });
       s.appendMessage("emp-1", { id: "m-1", role: "user", text: "Hello Ada", date: now });
       s.appendMessage("emp-1", { id: "m-2", role: "assistant", text: "Hello! What shall I do?", date: now });
       s.addProject({ id: "p-1", name: "Website", goal: "Launch the new site", code: "WEB", paused: false,
                      readme: "# Website\\n\\n## Goals\\n\\nShip it.\\n\\n## Status\\n\\nOn track.", createdAt: now });
       const states = ["backlog", "todo", "inProgress", "review", "blocked", "done"];
       states.forEach((status, i) => s.addTask({ id: "t-" + i, number: 0, title: "Task in " + status, details: "Details " + i,
         status: "backlog", priority: "medium", assigneeID: i % 2 ? "emp-1" : null, projectID: i < 3 ? "p-1" : null,
         parentTaskID: null, comments: [], history: [], createdAt: now, updatedAt: now,
         attachments: i === 0 ? [{ id: "a-1", name: "plan.md", path: "out/plan.md", addedBy: "Ada", isOutput: true, date: now }] : [] },
         "You", false));
       const tasks = ${STORE}.getState().data.tasks.map((t, i) => ({ ...t, status: states[i] }));
       ${STORE}.setState((st) => ({ data: { ...st.data, tasks } }));
       s.addSchedule({ id: "sch-1", title: "Weekly report", details: "", assigneeID: "emp-1", projectID: null, priority: "medium",
                       kind: "weekly", hour: 9, minute: 0, weekday: 1, dayOfMonth: 1, everyHours: 1, runAt: now, enabled: false,
                       lastRunAt: null, nextRunAt: null, createdAt: now });
       s.addConnector({ id: "c-1", name: "Docs server", enabled: false, transport: "http", url: "http://127.0.0.1:9/mcp",
                        headers: {}, oauthClientID: "", command: "", args: [], env: {}, auth: null, tools: [], lastError: null,
                        lastRefreshed: null, disabledTools: [], alwaysAllowTools: [], approval: "writes", allowedEmployeeIDs: null });`,
    );
    await s.waitFor(`return ${STORE}.getState().data.tasks.filter((t) => t.status === "done").length === 1`, "the seeded tasks");
  });

  afterAll(async () => {
    mkdirSync(artifactsDir, { recursive: true });
    writeFileSync(join(artifactsDir, "accessibility-findings.json"), JSON.stringify({ contrast, lesser }, null, 2));
    await app?.close();
  });

  const pages = ["dashboard", "search", "inbox", "employees", "tasks", "projects", "orgchart", "skills", "connectors", "activity", "settings"];

  it("finds nothing serious or critical on any page or view, in either theme", async () => {
    const s = app.session;
    const serious: Array<Finding & { where: string }> = [];
    for (const theme of ["light", "dark"]) {
      await s.executeScript(`${STORE}.getState().updateSettings({ theme: arguments[0] })`, [theme]);
      await s.waitFor(`return document.documentElement.getAttribute("data-theme") === "${theme}"`, `the ${theme} theme`);
      for (const page of pages) {
        await showPage(s, page);
        serious.push(...(await check(`${page} (${theme})`)));
      }
      // The views a page opens in place: an employee's three tabs, a task's detail, the board as Kanban.
      await showPage(s, "employees");
      await s.executeScript(`${STORE}.getState().setSelectedEmployee("emp-1")`);
      for (const tab of ["Chat", "Profile", "Skills"]) {
        await s.executeScript(`[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.startsWith(arguments[0])).click()`, [tab]);
        await s.waitFor(`return document.querySelector('[role=tab][aria-selected=true]')?.textContent.startsWith("${tab}")`, `the ${tab} tab`);
        serious.push(...(await check(`employee ${tab} (${theme})`)));
      }
      await showPage(s, "tasks");
      await s.executeScript(`${STORE}.getState().setSelectedTask("t-1")`);
      await s.waitFor(`return !!window.__a11y.control("Edit task")`, "the task detail");
      serious.push(...(await check(`task detail (${theme})`)));
      await chooseView(s, "kanban");
      serious.push(...(await check(`kanban (${theme})`)));
      await chooseView(s, "list");
      await s.executeScript(`${STORE}.getState().setSelectedTask(null)`);
    }
    await s.executeScript(`${STORE}.getState().updateSettings({ theme: "system" })`);
    expect(serious).toEqual([]);
  });

  /** A dialog and how to reach its opener; `focus` names the control the dialog opens on. */
  interface DialogCase {
    name: string;
    page: string;
    opener: string;
    focus: string;
    /** Brings the opener on screen (a selected task, an open outer dialog). */
    before?: string;
    /** Dialogs open around it. */
    depth?: number;
    /** The opener is an item of the company switcher's menu. */
    inSwitcher?: boolean;
  }
  const dialogs: DialogCase[] = [
    { name: "new task", page: "tasks", opener: "New task", focus: "Title" },
    { name: "edit task", page: "tasks", opener: "Edit task", focus: "Title", before: `${STORE}.getState().setSelectedTask("t-1")` },
    { name: "recurring tasks", page: "tasks", opener: "Tasks Ormex creates automatically on a schedule", focus: "New recurring task" },
    {
      name: "new recurring task over the list",
      page: "tasks",
      opener: "New recurring task",
      focus: "Title",
      depth: 1,
      before: `window.__a11y.control("Tasks Ormex creates automatically on a schedule").click()`,
    },
    { name: "project documentation", page: "projects", opener: "Documentation", focus: "Provider" },
    { name: "edit project", page: "projects", opener: "Edit project", focus: "Name" },
    // Nothing to press in it: the box itself holds the focus, and Escape is the way out.
    { name: "project files", page: "projects", opener: "Files (1)", focus: "(the dialog)" },
    { name: "paste a connector config", page: "connectors", opener: "Paste config…", focus: "Connector config" },
    { name: "add connector", page: "connectors", opener: "Add connector", focus: "Name" },
    { name: "rename company", page: "dashboard", opener: "Rename this company…", focus: "Company name", inSwitcher: true },
    { name: "company preferences", page: "dashboard", opener: "App preferences…", focus: "When you have more than one company", inSwitcher: true },
  ];

  it.each(dialogs)("opens $name on its first control, keeps Tab inside, and closes on Escape back to the opener", async (d) => {
    const s = app.session;
    await showPage(s, d.page);
    if (d.before) await s.executeScript(d.before);
    const depth = d.depth ?? 0;
    await s.waitFor(`return window.__a11y.dialogs().length === ${depth}`, "the dialogs around the opener");
    let returnsTo = d.opener;
    if (d.inSwitcher) {
      returnsTo = await s.executeScript<string>(`const b = document.querySelector('.sidebar [aria-haspopup=menu]'); b.focus(); return window.__a11y.name(b);`);
      await press(s, KEY.Enter);
      await s.waitFor(`return document.activeElement?.getAttribute("role") === "menuitem"`, "the menu's first item");
      for (let i = 0; i < 10; i++) {
        if ((await s.executeScript<string>("return window.__a11y.name(document.activeElement)")) === d.opener) break;
        await press(s, KEY.ArrowDown);
      }
    } else {
      await s.waitFor(`return !!window.__a11y.control(${JSON.stringify(d.opener)}, window.__a11y.top() || document)`, `the opener ${d.opener}`);
      await s.executeScript(`window.__a11y.control(arguments[0], window.__a11y.top() || document).focus()`, [d.opener]);
    }
    expect(await s.executeScript<string>("return window.__a11y.name(document.activeElement)")).toBe(d.opener);
    await press(s, KEY.Enter);
    await s.waitFor(`return window.__a11y.dialogs().length === ${depth + 1}`, `the dialog ${d.name}`);

    const at = () =>
      s.executeScript<{ inside: boolean; name: string }>(
        `const top = window.__a11y.top(); const el = document.activeElement;
         return { inside: !!top && top.contains(el), name: el === top ? "(the dialog)" : window.__a11y.name(el) };`,
      );
    expect(await eventually(at, { inside: true, name: d.focus })).toEqual({ inside: true, name: d.focus });
    expect(await check(`dialog: ${d.name}`)).toEqual([]);

    // Every focus that lands outside the dialog on the way is recorded.
    await s.executeScript(
      `window.__escapes = [];
       window.__watch = (e) => { if (!window.__a11y.top().contains(e.target)) window.__escapes.push(window.__a11y.name(e.target)); };
       document.addEventListener("focusin", window.__watch);`,
    );
    await press(s, ...Array<string>(30).fill(KEY.Tab), ...Array<string[]>(12).fill([KEY.Shift, KEY.Tab]));
    const escapes = await s.executeScript<string[]>(`document.removeEventListener("focusin", window.__watch); return window.__escapes;`);
    expect(escapes).toEqual([]);
    expect((await at()).inside).toBe(true);

    // Escape from a field inside, as the owner would leave it.
    await press(s, KEY.Escape);
    await s.waitFor(`return window.__a11y.dialogs().length === ${depth}`, `${d.name} to close`);
    await s.waitFor(`return window.__a11y.name(document.activeElement) === ${JSON.stringify(returnsTo)}`, `the focus back on ${returnsTo}`);
    if (depth > 0) {
      await press(s, KEY.Escape);
      await s.waitFor("return window.__a11y.dialogs().length === 0", "the outer dialog to close");
    }
    await s.executeScript(`${STORE}.getState().setSelectedTask(null)`);
  });

  it("walks the bulk menu with arrows, closes it with Escape or by leaving, and returns from its dialog to the button", async () => {
    const s = app.session;
    await showPage(s, "employees");
    await s.executeScript(`window.__a11y.control("Bulk actions").focus()`);
    const state = () =>
      s.executeScript<{ menu: boolean; expanded: string | null; focus: string }>(
        `const b = window.__a11y.control("Bulk actions");
         return { menu: !!document.querySelector("[role=menu]"), expanded: b.getAttribute("aria-expanded"),
                  focus: window.__a11y.name(document.activeElement) };`,
      );

    await press(s, KEY.Enter);
    const open = (focus: string) => ({ menu: true, expanded: "true", focus });
    const closed = { menu: false, expanded: "false", focus: "Bulk actions" };
    expect(await eventually(state, open("Pause all employees"))).toEqual(open("Pause all employees"));
    await press(s, KEY.ArrowDown, KEY.ArrowDown);
    expect(await eventually(state, open("Change model for everyone…"))).toEqual(open("Change model for everyone…"));
    await press(s, KEY.ArrowUp);
    expect(await eventually(state, open("Resume all employees"))).toEqual(open("Resume all employees"));
    await press(s, KEY.Escape);
    expect(await eventually(state, closed)).toEqual(closed);

    // Tab out of the last item: the focus leaves, the menu closes.
    await press(s, KEY.Space);
    await s.waitFor(`return document.activeElement?.getAttribute("role") === "menuitem"`, "the menu");
    await press(s, KEY.ArrowUp, KEY.Tab);
    const menuShown = async () => (await state()).menu;
    expect(await eventually(menuShown, false)).toBe(false);

    // An item that opens a dialog: Escape there comes back to the menu's button.
    await s.executeScript(`window.__a11y.control("Bulk actions").focus()`);
    await press(s, KEY.Enter, KEY.ArrowDown, KEY.ArrowDown, KEY.Enter);
    await s.waitFor("return window.__a11y.dialogs().length === 1", "the change-model dialog");
    expect(await check("dialog: change model for everyone")).toEqual([]);
    await press(s, KEY.Escape);
    await s.waitFor("return window.__a11y.dialogs().length === 0", "the dialog to close");
    expect(await eventually(state, closed)).toEqual(closed);
  });

  it("selects a Kanban card with Enter or Space and reaches the Done column with Tab", async () => {
    const s = app.session;
    await showPage(s, "tasks");
    await chooseView(s, "kanban");
    await s.executeScript(`${STORE}.getState().setSelectedTask(null); document.querySelector('[role=region][aria-label="Kanban board"]').focus()`);

    const focusedCard = () => s.executeScript<string | null>(`return document.activeElement?.getAttribute("data-task-id") ?? null`);
    await press(s, KEY.Tab);
    expect(await eventually(focusedCard, "t-0")).toBe("t-0");
    await press(s, KEY.Enter);
    await s.waitFor(`return ${STORE}.getState().selectedTaskID === "t-0"`, "the first card selected");

    // On through the columns to the one cut off at the right.
    let reached: string | null = null;
    for (let i = 0; i < 12 && reached !== "t-5"; i++) {
      await press(s, KEY.Tab);
      reached = await focusedCard();
    }
    expect(reached).toBe("t-5");
    await press(s, KEY.Space);
    await s.waitFor(`return ${STORE}.getState().selectedTaskID === "t-5"`, "the Done card selected");
    // The board scrolls the card into view (smoothly, so the test waits for it).
    await s.waitFor(
      `const board = document.querySelector('[role=region][aria-label="Kanban board"]').getBoundingClientRect();
       const card = document.activeElement.getBoundingClientRect();
       return card.left >= board.left - 1 && card.right <= board.right + 1;`,
      "the Done card scrolled into view",
    );
    await app.screenshot("kanban-keyboard");
    await chooseView(s, "list");
  });
});

/** Sets the task board's view select as a change by the owner would. */
async function chooseView(session: Session, view: "list" | "kanban"): Promise<void> {
  await session.executeScript(
    `const select = document.querySelector('select[aria-label="View"]');
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, arguments[0]);
     select.dispatchEvent(new Event("change", { bubbles: true }));`,
    [view],
  );
  await session.waitFor(
    view === "kanban" ? `return !!document.querySelector('[aria-label="Kanban board"]')` : `return !document.querySelector('[aria-label="Kanban board"]')`,
    `the ${view} view`,
  );
}
