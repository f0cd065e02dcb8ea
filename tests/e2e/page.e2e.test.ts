import { describe, it, expect, afterEach } from "vitest";
import { launchApp, type App } from "./harness";

// Reads colour variables (resolved through a probe element, so "#fff" and
// "#ffffff" compare equal) and the body's background as the page computes them.
const READ_THEME = `
  const probe = document.body.appendChild(document.createElement("i"));
  const v = (n) => { probe.style.color = "var(" + n + ")"; return getComputedStyle(probe).color; };
  const body = getComputedStyle(document.body);
  return {
    dark: matchMedia("(prefers-color-scheme: dark)").matches,
    text: v("--text"), textDim: v("--text-dim"), textTertiary: v("--text-tertiary"),
    contentBg: v("--content-bg"), accent: v("--accent"), bodyBg: body.backgroundColor,
    done: probe.remove(),
  };`;

// The two greys swap places between the sets.
const LIGHT = {
  text: "rgb(29, 29, 31)", // #1d1d1f
  textDim: "rgb(110, 110, 115)", // #6e6e73
  textTertiary: "rgb(154, 154, 160)", // #9a9aa0
  contentBg: "rgb(255, 255, 255)",
  accent: "rgb(0, 122, 255)", // #007aff
};
const DARK = {
  text: "rgb(245, 245, 247)", // #f5f5f7
  textDim: "rgb(154, 154, 160)",
  textTertiary: "rgb(110, 110, 115)",
  contentBg: "rgb(30, 30, 30)", // #1e1e1e
  accent: "rgb(10, 132, 255)", // #0a84ff
};

describe("the page and its style sheet", () => {
  let app: App | undefined;
  afterEach(async () => {
    await app?.close();
    app = undefined;
  });

  it("follows data-theme over the system's light preference", async () => {
    app = await launchApp({ env: { GTK_THEME: "Adwaita" } });
    const s = app.session;
    // The shell sets the company's theme once its store is ready; a change made before that would be undone.
    await s.waitFor("return !!document.querySelector('.app .sidebar')", "the shell");
    expect(await s.executeScript("return [document.documentElement.lang, document.characterSet, document.querySelector('meta[name=viewport]').content]"))
      .toEqual(["en", "UTF-8", "width=device-width, initial-scale=1.0"]);
    expect(await s.executeScript("return [...document.querySelectorAll('head script[type=module][crossorigin], head link[rel=stylesheet][crossorigin]')].length")).toBe(2);
    expect(await s.executeScript(READ_THEME)).toMatchObject({ dark: false, ...LIGHT, bodyBg: "rgb(255, 255, 255)" });
    await s.executeScript("document.documentElement.setAttribute('data-theme', 'dark')");
    expect(await s.executeScript(READ_THEME)).toMatchObject({ ...DARK, bodyBg: "rgb(30, 30, 30)" });
    await s.executeScript("document.documentElement.setAttribute('data-theme', 'light')");
    expect(await s.executeScript(READ_THEME)).toMatchObject(LIGHT);
  });

  it("with no theme set, a dark system turns the page dark; 'light' turns it back", async () => {
    app = await launchApp({ env: { GTK_THEME: "Adwaita:dark" } });
    const s = app.session;
    // The shell sets the company's theme once its store is ready; a change made before that would be undone.
    await s.waitFor("return !!document.querySelector('.app .sidebar')", "the shell");
    expect(await s.executeScript(READ_THEME)).toMatchObject({ dark: true, ...DARK });
    await s.executeScript("document.documentElement.setAttribute('data-theme', 'light')");
    expect(await s.executeScript(READ_THEME)).toMatchObject(LIGHT);
    await s.executeScript("document.documentElement.removeAttribute('data-theme')");
    expect(await s.executeScript(READ_THEME)).toMatchObject(DARK);
    // A layout of our own beside the page's root, which its views own.
    await s.executeScript(
      "document.getElementById('root').style.display = 'none'; document.body.insertAdjacentHTML('beforeend', '<div class=\"app\"><div class=\"sidebar\"><button class=\"navitem active\"><span class=\"lbl\">Dashboard</span><span class=\"pill\">3</span></button></div><div class=\"content\"><div class=\"page\"><h2>Dashboard</h2><div class=\"section\">Section <button class=\"primary\">Save</button> <button>Cancel</button></div></div></div></div>')",
    );
    const layout = await s.executeScript<Record<string, string>>(`
      const cs = (sel) => getComputedStyle(document.querySelector(sel));
      return { sidebarWidth: cs('.sidebar').width, appDisplay: cs('.app').display, h2Size: cs('h2').fontSize,
               pillBg: cs('.navitem.active .pill').backgroundColor, primaryBg: cs('button.primary').backgroundColor };`);
    expect(layout).toEqual({
      sidebarWidth: "216px",
      appDisplay: "flex",
      h2Size: "22px",
      pillBg: "rgba(255, 255, 255, 0.3)",
      primaryBg: "rgb(10, 132, 255)",
    });
    await app.screenshot("dark-theme");
  });
});
