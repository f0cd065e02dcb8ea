import { describe, it, expect, beforeAll, afterAll } from "vitest";
import { launchApp, type App } from "./harness";

describe("the application shell in the real window", () => {
  let app: App;
  beforeAll(async () => {
    app = await launchApp();
  });
  afterAll(() => app?.close());

  it("starts the company store and shows the sidebar with every page", async () => {
    const s = app.session;
    await s.waitFor("return !!document.querySelector('.app .sidebar .navitem')", "the sidebar");
    const sidebar = await s.executeScript<Record<string, unknown>>(`
      const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
      return {
        pages: texts('.navitem .lbl'),
        headers: texts('.side-header'),
        active: texts('.navitem.active .lbl'),
        foot: document.querySelector('.side-foot').textContent,
        pageShown: document.querySelector('.content').children.length > 0,
        width: getComputedStyle(document.querySelector('.sidebar')).width,
        theme: document.documentElement.getAttribute('data-theme'),
      };`);
    expect(sidebar).toEqual({
      pages: ["Dashboard", "Search", "Inbox", "Employees", "Tasks", "Projects", "Org Chart", "Skills", "Connectors", "Activity", "Settings"],
      headers: ["My Company", "Intelligence"],
      active: ["Dashboard"],
      foot: "0 active employeesSpend this month: $0.00",
      pageShown: true,
      width: "216px",
      theme: null,
    });
    await app.screenshot("shell-sidebar");

    await s.executeScript("[...document.querySelectorAll('.navitem')].find((b) => b.textContent.includes('Org Chart')).click()");
    await s.waitFor("return document.querySelector('.navitem.active .lbl')?.textContent === 'Org Chart'", "the Org Chart page");

    // The switcher names the company the store made at first start.
    await s.waitFor("return !!document.querySelector('.sidebar [aria-haspopup=menu] b')?.textContent.match(/^(?!Company$)/)", "the company's name");
  });

  it("in windows mode opens a company in a window of its own, and from there focuses main for main's company", async () => {
    const s = app.session;
    await s.switchToLabel("main");
    const at = { path: "Ormex/companies.json", baseDir: "appData" };
    const read = await s.invoke<string>("fs.read_text", at);
    const registry = JSON.parse(read.ok!);
    const alpha = registry.companies[0];
    const beta = { id: "5b0c3b8e-2f7e-4d35-9a4c-0e2d1a7b9c11", name: "Beta Works", createdAt: new Date().toISOString() };
    registry.companies.push(beta);
    registry.mode = "windows";
    expect(await s.invoke("fs.write_text", { ...at, text: JSON.stringify(registry, null, 2) })).toEqual({ ok: null });
    // The switcher reads the registry when shown.
    await s.reload();
    await s.waitFor("return !!document.querySelector('.sidebar [aria-haspopup=menu]')", "the shell after reload");

    // Opens the menu, waits for the row and chooses it; answers the row's text.
    const choose = (name: string) =>
      s.executeAsyncScript<string>(
        `const [name, done] = arguments;
         // The shell may still be settling after the reload: wait for its menu button.
         const open = () => {
           const button = document.querySelector('.sidebar [aria-haspopup=menu]');
           if (!button) return setTimeout(open, 20);
           button.click();
           pick();
         };
         const pick = () => {
           const row = [...document.querySelectorAll('[role=menuitem]')].find((r) => r.textContent.startsWith(name));
           if (!row) return setTimeout(pick, 20);
           const text = row.textContent;
           row.click();
           done(text);
         };
         open();`,
        [name],
      );
    expect(await choose("Beta Works")).toBe("Beta Worksopen ↗");
    const label = `company-${beta.id}`;
    await s.switchToLabel(label, 15000);
    await s.waitFor("return document.querySelector('.sidebar [aria-haspopup=menu] b')?.textContent === 'Beta Works'", "the company window's shell");
    const windows = await s.invoke<{ label: string; title: string }[]>("window.list");
    expect(windows.ok?.map((w) => [w.label, w.title])).toEqual([
      ["main", "Ormex"],
      [label, "Ormex — Beta Works"],
    ]);
    await app.screenshot("shell-company-window");

    expect(await choose(alpha.name)).toBe(`${alpha.name}open ↗`);
    const focused = async () => (await s.invoke<{ label: string; focused: boolean }[]>("window.list")).ok ?? [];
    const end = Date.now() + 10000;
    while (!(await focused()).find((w) => w.label === "main")?.focused && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
    expect((await focused()).map((w) => [w.label, w.focused])).toEqual([
      ["main", true],
      [label, false],
    ]);
  });
});
