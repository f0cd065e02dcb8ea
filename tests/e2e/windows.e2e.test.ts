import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it, expect, beforeAll, afterAll } from "vitest";
import { launchApp, sleep, type App } from "./harness";

const RECORD_EVENTS = `
  window.__seen = window.__seen || [];
  if (!window.__recording) {
    window.__recording = true;
    window.addEventListener("ormex:event", (e) => window.__seen.push(e.detail));
  }`;

const companyWindow = (id: string) => ({
  label: `company-${id}`,
  url: `index.html?company=${id}`,
  title: `Ormex — Company ${id}`,
  width: 1180,
  height: 760,
  minWidth: 980,
  minHeight: 640,
});

async function openWindow(app: App, options: Record<string, unknown>): Promise<void> {
  const r = await app.session.invoke("window.create", options);
  expect(r).toEqual({ ok: null });
  await app.session.switchToLabel(String(options.label));
  await app.session.waitFor("return document.readyState === 'complete'", "the new window's page");
  await app.session.executeScript(RECORD_EVENTS);
}

describe("windows", () => {
  let app: App;
  beforeAll(async () => {
    app = await launchApp();
    await app.session.executeScript(RECORD_EVENTS);
  });
  afterAll(() => app?.close());

  it("the main window cannot be made smaller than 980 × 640", async () => {
    await app.session.switchToLabel("main");
    await app.session.command("POST", "/window/rect", { width: 500, height: 400 });
    expect(await app.session.executeScript("return [innerWidth, innerHeight]")).toEqual([980, 640]);
    await app.session.command("POST", "/window/rect", { width: 1180, height: 760 });
    expect(await app.session.executeScript("return [innerWidth, innerHeight]")).toEqual([1180, 760]);
  });

  it("opens a company window, tells every window, and lists, finds and retitles it", async () => {
    await app.session.switchToLabel("main");
    await openWindow(app, companyWindow("c1"));
    expect(await app.session.executeScript("return [location.search, innerWidth, innerHeight]")).toEqual([
      "?company=c1",
      1180,
      760,
    ]);
    await app.screenshot("company-window");

    await app.session.switchToLabel("main");
    const created = await app.session.waitFor<unknown[]>(
      "const e = window.__seen.filter((d) => d.event === 'window-created'); return e.length && e",
      "the window-created event",
    );
    expect(created).toEqual([{ event: "window-created", payload: { label: "company-c1" } }]);

    const list = await app.session.invoke<{ label: string; title: string; visible: boolean }[]>("window.list");
    expect(list.ok?.map(({ label, title, visible }) => ({ label, title, visible }))).toEqual([
      { label: "main", title: "Ormex", visible: true },
      { label: "company-c1", title: "Ormex — Company c1", visible: true },
    ]);
    expect(await app.session.invoke("window.set_title", { label: "company-c1", title: "Ormex — Renamed" })).toEqual({ ok: null });
    const found = await app.session.invoke<{ title: string }>("window.find", { label: "company-c1" });
    expect(found.ok?.title).toBe("Ormex — Renamed");
    expect(await app.session.invoke("window.find", { label: "company-none" })).toEqual({ ok: null });
    expect(await app.session.invoke("window.focus", { label: "company-c1" })).toEqual({ ok: null });
    expect(await app.session.invoke("window.show", { label: "company-c1" })).toEqual({ ok: null });
    expect((await app.session.invoke("window.focus", { label: "company-none" })).err).toBe(
      'no window labelled "company-none"',
    );
    expect((await app.session.invoke("window.create", companyWindow("c1"))).err).toBe(
      'a window labelled "company-c1" already exists',
    );
  });

  it("delivers events to every window or to one", async () => {
    await app.session.switchToLabel("company-c1");
    expect(await app.session.executeScript("return window.__ORMEX__.label")).toBe("company-c1");
    // A company window may use the platform services.
    expect(await app.session.invoke("app.version")).toEqual({ ok: "1.1.2" });
    expect(await app.session.invoke("events.emit_to", { label: "main", event: "only-main", payload: { n: 1 } })).toEqual({ ok: null });
    expect(await app.session.invoke("events.emit", { event: "everyone", payload: [1, "two"] })).toEqual({ ok: null });
    await app.session.waitFor("return window.__seen.some((d) => d.event === 'everyone')", "the broadcast");
    // Only the events this test sends: the application's own views send others.
    const mine = "return window.__seen.filter((d) => d.event === 'only-main' || d.event === 'everyone')";
    const here = await app.session.executeScript<{ event: string }[]>(mine);
    expect(here.map((e) => e.event)).toEqual(["everyone"]);
    await app.session.switchToLabel("main");
    await app.session.waitFor("return window.__seen.some((d) => d.event === 'everyone')", "the broadcast in main");
    const main = await app.session.executeScript<{ event: string; payload: unknown }[]>(mine);
    expect(main).toEqual([
      { event: "only-main", payload: { n: 1 } },
      { event: "everyone", payload: [1, "two"] },
    ]);
  });

  it("a window of another label may run host commands but no platform service", async () => {
    await app.session.switchToLabel("main");
    await openWindow(app, { label: "helper", url: "index.html", title: "Helper", width: 400, height: 300 });
    expect((await app.session.invoke("app.version")).err).toBe(
      '"app.version" is not allowed in the window "helper": platform services are open only to the window "main" and company windows',
    );
    const id = await app.session.invoke<string>("machine_id");
    expect(typeof id.ok).toBe("string");
    // It cannot even close itself; main closes it.
    expect((await app.session.invoke("window.close", { label: "helper" })).err).toContain("is not allowed");
    await app.session.switchToLabel("main");
    expect(await app.session.invoke("window.close", { label: "helper" })).toEqual({ ok: null });
  });

  it("answers a command that finishes on another thread", async () => {
    await app.session.switchToLabel("main");
    const cwd = mkdtempSync(join(tmpdir(), "ormex-e2e-shell-"));
    try {
      const r = await app.session.invoke<string>("run_shell", {
        command: "printf 'from the pool'",
        cwd,
        extraEnv: [],
      });
      expect(r.ok).toContain("from the pool");
    } finally {
      rmSync(cwd, { recursive: true, force: true });
    }
  });

  it("a second launch delivers the link to every window and focuses main", async () => {
    await app.session.switchToLabel("company-c1");
    await app.session.executeScript("window.__seen.length = 0");
    await app.session.switchToLabel("main");
    await app.session.executeScript("window.__seen.length = 0");
    await app.session.invoke("window.focus", { label: "company-c1" });
    const url = "zozaredu://openrouter?code=every";
    expect((await app.launchAgain([url])).code).toBe(0);
    for (const label of ["main", "company-c1"]) {
      await app.session.switchToLabel(label);
      const seen = await app.session.waitFor<unknown[]>(
        "const e = window.__seen.filter((d) => d.event === 'deep-link'); return e.length && e",
        `the deep link in ${label}`,
      );
      expect(seen).toEqual([{ event: "deep-link", payload: [url] }]);
    }
    // The focus arrives through the X server: wait for it rather than race it.
    let mainFocused = false;
    for (const end = Date.now() + 10000; !mainFocused && Date.now() < end; await sleep(100)) {
      const list = await app.session.invoke<{ label: string; focused: boolean }[]>("window.list");
      mainFocused = list.ok?.find((w) => w.label === "main")?.focused === true;
    }
    expect(mainFocused).toBe(true);
  });

  it("with main closed, a company window still gets deep links", async () => {
    await app.session.switchToLabel("company-c1");
    await app.session.executeScript("window.__seen.length = 0");
    expect(await app.session.invoke("window.close", { label: "main" })).toEqual({ ok: null });
    for (const end = Date.now() + 10000; Date.now() < end; await sleep(100)) {
      const list = await app.session.invoke<{ label: string }[]>("window.list");
      if (!list.ok?.some((w) => w.label === "main")) break;
    }
    const url = "zozaredu://openrouter?code=after-main";
    expect((await app.launchAgain([url])).code).toBe(0);
    const seen = await app.session.waitFor<unknown[]>(
      "const e = window.__seen.filter((d) => d.event === 'deep-link'); return e.length && e",
      "the deep link in the company window",
    );
    expect(seen).toEqual([{ event: "deep-link", payload: [url] }]);
    const labels = (await app.session.invoke<{ label: string }[]>("window.list")).ok?.map((w) => w.label);
    expect(labels).toEqual(["company-c1"]);
  });

  it("closing the last window ends the program and stops the local servers", async () => {
    await app.session.switchToLabel("company-c1");
    const dir = mkdtempSync(join(tmpdir(), "ormex-e2e-server-"));
    const pidFile = join(dir, "pid");
    try {
      const started = await app.session.invoke("mcp_stdio_start", {
        key: "c1::sleeper",
        command: "/bin/sh",
        args: ["-c", `echo $$ > '${pidFile}'; exec sleep 300`],
        env: {},
        cwd: dir,
      });
      expect(started).toEqual({ ok: null });
      const deadline = Date.now() + 5000;
      while (!existsSync(pidFile) && Date.now() < deadline) await sleep(50);
      const pid = Number(readFileSync(pidFile, "utf8").trim());
      expect(alive(pid)).toBe(true);

      const socket = join(String(app.env.XDG_RUNTIME_DIR), "com.zandoro.ormex.desktop", "instance.sock");
      expect(existsSync(socket)).toBe(true);
      await app.session.invoke("window.close", { label: "company-c1" }).catch(() => null);
      // The host removes its instance socket as it ends.
      const end = Date.now() + 10000;
      while (existsSync(socket) && Date.now() < end) await sleep(50);
      expect(existsSync(socket)).toBe(false);
      while (alive(pid) && Date.now() < end) await sleep(50);
      expect(alive(pid)).toBe(false);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return !isZombie(pid);
  } catch {
    return false;
  }
}

function isZombie(pid: number): boolean {
  try {
    return /^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}
