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
        heading: document.querySelector('.content h2')?.textContent,
        width: getComputedStyle(document.querySelector('.sidebar')).width,
        theme: document.documentElement.getAttribute('data-theme'),
      };`);
    expect(sidebar).toEqual({
      pages: ["Dashboard", "Search", "Inbox", "Employees", "Tasks", "Projects", "Org Chart", "Skills", "Connectors", "Activity", "Settings"],
      headers: ["My Company", "Intelligence"],
      active: ["Dashboard"],
      foot: "0 active employeesSpend this month: $0.00",
      heading: "Dashboard",
      width: "216px",
      theme: null,
    });
    await app.screenshot("shell-sidebar");

    await s.executeScript("[...document.querySelectorAll('.navitem')].find((b) => b.textContent.includes('Org Chart')).click()");
    await s.waitFor("return document.querySelector('.navitem.active .lbl')?.textContent === 'Org Chart'", "the Org Chart page");
    expect(await s.executeScript("return document.querySelector('.content h2')?.textContent")).toBe("Org Chart");

    // The switcher names the company the store made at first start.
    await s.waitFor("return !!document.querySelector('.sidebar [aria-haspopup=menu] b')?.textContent.match(/^(?!Company$)/)", "the company's name");
  });
});
