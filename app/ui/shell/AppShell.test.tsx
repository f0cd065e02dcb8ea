// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { vi } from "vitest";

import { newTask } from "../../store/factories";
import type { TaskState } from "../../store/model";
import { employee } from "../../store/testing/storeKit";
import { AppShell } from "./AppShell";
import { pageKeys, type PageKey } from "./pageKeys";
import { makeShellKit, startProductSite, type ProductSite, type ShellKit, type ShellWindow } from "../testing/screenKit";

let k: ShellKit;
let site: ProductSite;
beforeAll(async () => {
  site = await startProductSite();
});
afterAll(() => site.close());
beforeEach(async () => {
  // The views settle through async work of their own (store start, registry,
  // update check); the tests wait for what they look at instead of wrapping it.
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
  k = await makeShellKit();
  site.answer = { status: 404, body: "" };
});
afterEach(async () => {
  cleanup();
  document.documentElement.removeAttribute("data-theme");
  await k.dispose();
});

// Every page a marker of its own, so that these tests see the shell alone.
const markerPages = Object.fromEntries(pageKeys.map((key) => [key, () => <h2>{`page ${key}`}</h2>])) as Record<PageKey, () => ReactElement>;

async function shown(w: ShellWindow, props: Parameters<typeof AppShell>[0] = {}) {
  const view = k.render(w, <AppShell {...props} pages={{ ...markerPages, ...props.pages }} />);
  await screen.findByRole("complementary");
  return view;
}

const navLabels = () => [...document.querySelectorAll(".navitem .lbl")].map((e) => e.textContent);
const navItem = (label: string) => screen.getByText(label, { selector: ".navitem .lbl" }).closest("button")!;
const pill = (label: string) => navItem(label).querySelector(".pill")?.textContent ?? null;

function withTasks(w: ShellWindow, statuses: TaskState[]) {
  act(() =>
    w.store.setState((s) => ({
      data: { ...s.data, tasks: statuses.map((status, i) => ({ ...newTask(`t${i}`), status })) },
    })),
  );
}

describe("the application shell", () => {
  it("shows only Loading… until the store is ready, then the sidebar with every page in order", async () => {
    const w = k.window();
    k.render(w, <AppShell pages={markerPages} />);
    expect(document.querySelector(".empty")?.textContent).toBe("Loading…");
    expect(document.querySelector(".sidebar")).toBeNull();
    await screen.findByRole("complementary");
    expect(navLabels()).toEqual([
      "Dashboard", "Search", "Inbox", "Employees", "Tasks", "Projects", "Org Chart", "Skills", "Connectors", "Activity", "Settings",
    ]);
    expect([...document.querySelectorAll(".side-header")].map((e) => e.textContent)).toEqual(["My Company", "Intelligence"]);
    expect(navItem("Dashboard").className).toBe("navitem active");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("page dashboard");
    fireEvent.click(navItem("Org Chart"));
    expect(navItem("Org Chart").className).toBe("navitem active");
    expect(navItem("Dashboard").className).toBe("navitem");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("page orgchart");
  });

  it("badges the inbox with blocked and in-review tasks and the employees with unread messages", async () => {
    const w = k.window();
    await shown(w);
    withTasks(w, ["blocked", "review", "blocked", "inProgress", "done", "backlog"]);
    expect(pill("Inbox")).toBe("3");
    expect(pill("Employees")).toBeNull();
    expect(pill("Tasks")).toBeNull();
    act(() =>
      w.store.setState((s) => ({
        data: { ...s.data, employees: [employee("Ada"), employee("Bo")] },
        unread: { "emp-ada": 2, "emp-bo": 1 },
      })),
    );
    expect(pill("Employees")).toBe("3");
    withTasks(w, ["done"]);
    expect(pill("Inbox")).toBeNull();
  });

  it.each([
    ["spends of 1.5 and 2.25 this month", [{ "2026-03": 1.5, "2026-02": 40 }, { "2026-03": 2.25 }, {}], "3.75"],
    ["no spend at all", [{}, {}], "0.00"],
    ["one employee", [{ "2026-03": 12 }], "12.00"],
    ["a spend on a rounding tie, rounded up as the dashboard does", [{ "2026-03": 1.005 }], "1.01"],
  ] as Array<[string, Record<string, number>[], string]>)("sums the month's spend of every employee: %s", async (_, spends, amount) => {
    const w = k.window("main", { now: () => new Date(2026, 2, 15, 12) });
    await shown(w);
    const employees = spends.map((monthlySpend, i) =>
      employee(`E${i}`, { monthlySpend, status: i === 1 ? "paused" : "active" }),
    );
    act(() => w.store.setState((s) => ({ data: { ...s.data, employees } })));
    const foot = document.querySelector(".side-foot")!;
    expect(foot.querySelector("svg.fi")?.getAttribute("width")).toBe("18");
    const active = employees.filter((e) => e.status === "active").length;
    expect(foot.textContent).toBe(`${active} active employeesSpend this month: $${amount}`);
  });

  it("keeps data-theme in step with the company's theme", async () => {
    const w = k.window();
    document.documentElement.setAttribute("data-theme", "light");
    await shown(w);
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
    act(() => w.store.getState().updateSettings({ theme: "dark" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    act(() => w.store.getState().updateSettings({ theme: "light" }));
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    act(() => w.store.getState().updateSettings({ theme: "system" }));
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
  });

  it("leads from page to page through the store", async () => {
    const w = k.window();
    await shown(w, {
      pages: {
        projects: (nav) => <button onClick={() => nav.openTasks("proj-1")}>open project tasks</button>,
        dashboard: (nav) => <button onClick={() => nav.openEmployee("emp-ada")}>open Ada</button>,
        search: (nav) => <button onClick={() => nav.openTask("task-7")}>open task</button>,
      },
    });
    fireEvent.click(screen.getByText("open Ada"));
    expect(w.store.getState().selectedEmployeeID).toBe("emp-ada");
    expect(navItem("Employees").className).toBe("navitem active");

    fireEvent.click(navItem("Projects"));
    fireEvent.click(screen.getByText("open project tasks"));
    expect(w.store.getState().taskProjectFilter).toBe("proj-1");
    expect(navItem("Tasks").className).toBe("navitem active");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("page tasks");

    fireEvent.click(navItem("Search"));
    fireEvent.click(screen.getByText("open task"));
    expect(w.store.getState().selectedTaskID).toBe("task-7");
    expect(navItem("Tasks").className).toBe("navitem active");
  });
});

describe("deep links", () => {
  it("completes the OpenRouter sign-in of this window, link after link, and ignores other links", async () => {
    const w = k.window();
    const handleCallback = vi.fn(async (url: string) => {
      if (url.includes("code=bad")) throw new Error("OpenRouter callback had no code.");
      if (url.includes("code=odd")) throw "exchange refused";
      return "sk-or-v1-abc";
    });
    await shown(w, { signIn: { hasPendingSignIn: () => true, handleCallback } });
    act(() => k.kit.host.emitAll("deep-link", ["zozaredu://openrouter?code=good", "zozaredu://elsewhere?code=x"]));
    await waitFor(() => expect(w.store.getState().data.settings.openrouterKey).toBe("sk-or-v1-abc"));
    act(() =>
      k.kit.host.emitAll("deep-link", ["zozaredu://openrouter?code=bad", "zozaredu://openrouter/?code=odd", "https://openrouter.ai"]),
    );
    await waitFor(() => expect(k.kit.host.dialogCalls).toHaveLength(3));
    expect(handleCallback.mock.calls.map((c) => c[0])).toEqual([
      "zozaredu://openrouter?code=good",
      "zozaredu://openrouter?code=bad",
      "zozaredu://openrouter/?code=odd",
    ]);
    expect(k.kit.host.dialogCalls.map((c) => ("text" in c ? c.text : c.kind))).toEqual([
      "OpenRouter connected — an API key was issued to your account and saved.",
      "OpenRouter sign-in failed: OpenRouter callback had no code.",
      "OpenRouter sign-in failed: exchange refused",
    ]);
  });

  it("stops listening when the shell goes away; a lone window that began no sign-in says so", async () => {
    const w = k.window();
    const handleCallback = vi.fn(async () => "sk-or-v1-abc");
    const view = await shown(w, { signIn: { hasPendingSignIn: () => true, handleCallback } });
    view.unmount();
    k.kit.host.emitAll("deep-link", ["zozaredu://openrouter?code=good"]);
    await shown(w);
    k.kit.host.emitAll("deep-link", ["zozaredu://openrouter?code=good"]);
    await waitFor(() => expect(k.kit.host.dialogCalls).toHaveLength(1));
    expect(handleCallback).not.toHaveBeenCalled();
    expect(k.kit.host.dialogCalls[0]).toMatchObject({
      kind: "message",
      text: "OpenRouter sign-in failed: OpenRouter sign-in wasn't started from this session — try again.",
    });
    expect(w.store.getState().data.settings.openrouterKey).toBe("");
  });
});

describe("the update banner", () => {
  it("offers the download page of a newer version until dismissed, in this window only", async () => {
    site.answer = { status: 200, body: JSON.stringify({ version: "1.2.0" }) };
    const first = k.window();
    const view = await shown(first);
    const banner = await screen.findByRole("status");
    expect(within(banner).getByText("Version 1.2.0 is available")).toBeTruthy();
    expect(within(banner).getByText("You're on 1.1.2. Download the latest to update.")).toBeTruthy();
    fireEvent.click(within(banner).getByRole("button", { name: "Download update" }));
    await waitFor(() => expect(k.kit.host.opened).toEqual([site.url]));
    fireEvent.click(within(banner).getByTitle("Dismiss until next launch"));
    expect(screen.queryByRole("status")).toBeNull();
    fireEvent.click(navItem("Settings"));
    expect(screen.queryByRole("status")).toBeNull();
    view.unmount();

    site.answer = { status: 200, body: JSON.stringify({ version: "1.2.0", url: "https://dl.test/1.2.0", notes: "Faster boards" }) };
    await shown(k.window("company-other"));
    const again = await screen.findByRole("status");
    expect(within(again).getByText("Faster boards")).toBeTruthy();
    fireEvent.click(within(again).getByRole("button", { name: "Download update" }));
    await waitFor(() => expect(k.kit.host.opened).toEqual([site.url, "https://dl.test/1.2.0"]));
  });

  it("shows no banner for a missing feed", async () => {
    site.answer = { status: 404, body: JSON.stringify({ version: "9.0.0" }) };
    const w = k.window();
    // The check ends by dropping the answer's body; then a page change shows
    // that the shell has rendered everything the check could have set.
    const fetch = w.platform.http.fetch.bind(w.platform.http);
    const dropped = vi.fn();
    vi.spyOn(w.platform.http, "fetch").mockImplementation(async (...args) => {
      const res = await fetch(...args);
      const body = res.body;
      if (body) {
        const cancel = body.cancel.bind(body);
        body.cancel = (reason) => cancel(reason).finally(dropped);
      }
      return res;
    });
    await shown(w);
    await waitFor(() => expect(dropped).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 0));
    fireEvent.click(navItem("Settings"));
    await screen.findByText("page settings");
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("the save notice", () => {
  it("stands while the window's changes cannot be saved, on every page, and goes when a save succeeds", async () => {
    const w = k.window();
    await shown(w);
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => w.store.setState({ saveProblem: "Ormex can't save this company's changes: the disk is full." }));
    expect(screen.getByRole("alert").textContent).toContain("the disk is full");
    fireEvent.click(navItem("Settings"));
    expect(screen.getByRole("alert")).toBeTruthy();
    act(() => w.store.setState({ saveProblem: null }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
