import { createHash } from "node:crypto";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, it, expect, beforeAll, afterAll } from "vitest";
import { distDir, launchApp, sleep, type App } from "./harness";

function distFiles(dir = distDir): string[] {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? distFiles(full) : [full];
  });
}

// Records the host's events in the page, so a test can read them later.
const RECORD_EVENTS = `
  window.__seen = [];
  window.addEventListener("ormex:event", (e) => window.__seen.push(e.detail));`;

describe("the embedded front end and the bridge", () => {
  let app: App;
  beforeAll(async () => {
    app = await launchApp();
    await app.session.executeScript(RECORD_EVENTS);
  });
  afterAll(() => app?.close());

  it("serves every file of dist/ byte for byte", async () => {
    const files = distFiles();
    expect(files.length).toBeGreaterThanOrEqual(3);
    for (const file of files) {
      const path = "/" + relative(distDir, file).split("\\").join("/");
      const expected = createHash("sha256").update(readFileSync(file)).digest("hex");
      const got = await app.session.executeAsyncScript<{ hash: string; type: string | null; status: number }>(
        `const done = arguments[arguments.length - 1];
         fetch(arguments[0]).then(async (r) => {
           const digest = await crypto.subtle.digest("SHA-256", await r.arrayBuffer());
           const hash = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
           done({hash, type: r.headers.get("content-type"), status: r.status});
         }, (e) => done({hash: String(e), type: null, status: 0}));`,
        [path],
      );
      expect({ path, ...got }).toMatchObject({ path, hash: expected, status: 200 });
      expect(got.type).toBeTruthy();
    }
  });

  it.each([["/settings"], ["/"], ["/settings?tab=x"], ["/no/such/file.js"]])("answers %s with index.html", async (path) => {
    const index = readFileSync(join(distDir, "index.html"), "utf8");
    const got = await app.session.executeAsyncScript<{ text: string; type: string | null }>(
      `const done = arguments[arguments.length - 1];
       fetch(arguments[0]).then(async (r) => done({text: await r.text(), type: r.headers.get("content-type")}));`,
      [path],
    );
    expect(got).toEqual({ text: index, type: "text/html; charset=utf-8" });
  });

  it.each([
    ["an unknown command", "no_such_command", {}, 'unknown command "no_such_command"'],
    ["an unknown service", "fs.no_such_thing", {}, 'unknown command "fs.no_such_thing"'],
    ["a missing argument", "window.find", {}, 'missing argument "label"'],
    ["a wrong argument type", "window.create", { label: "x", url: "index.html", title: "t", width: "wide", height: 1 }, 'argument "width" must be a number'],
    ["a foreign page", "window.create", { label: "x", url: "https://example.com/", title: "t", width: 10, height: 10 }, "a window can only show the application's own pages"],
  ])("rejects %s with its text", async (_case, cmd, args, text) => {
    const r = await app.session.invoke(cmd, args);
    expect(r.ok).toBeUndefined();
    expect(r.err).toContain(text);
  });

  // Posted straight to the handler, past the page bridge's own check: the host refuses on the message text.
  it.each([
    ["arguments 300 levels deep", "let v = 1; for (let i = 0; i < 300; i++) v = [v]; return {event: 'e', payload: v};",
      "The call's arguments are nested deeper than 256 levels; it was refused."],
    ["arguments over 64 MiB", "return {event: 'e', payload: 'x'.repeat(64 * 1024 * 1024)};",
      "The call's arguments are larger than 64 MiB; it was refused."],
  ])("the host refuses %s and answers the next call", async (_case, build, text) => {
    const r = await app.session.executeAsyncScript<{ err?: string; ms: number }>(
      `const done = arguments[arguments.length - 1];
       const args = (() => { ${build} })();
       const t0 = Date.now();
       window.webkit.messageHandlers.ormex.postMessage({cmd: "events.emit", args})
         .then(() => done({ms: Date.now() - t0}), (e) => done({err: String(e && e.message), ms: Date.now() - t0}));`,
    );
    expect(r.err).toBe(text);
    expect(await app.session.invoke("app.name")).toEqual({ ok: "Ormex" });
  });

  it("answers the application's information", async () => {
    expect(await app.session.invoke("app.version")).toEqual({ ok: "1.1.2" });
    expect(await app.session.invoke("app.name")).toEqual({ ok: "Ormex" });
    expect(await app.session.invoke("app.identifier")).toEqual({ ok: "com.zandoro.ormex.desktop" });
    expect(await app.session.invoke("deep_link.get_current")).toEqual({ ok: null });
  });

  // A text answer crosses as itself behind a mark, and a text the engine's
  // string cannot take as it is (a NUL) as JSON: either way it arrives whole.
  it.each([
    ["empty", ""],
    ["looking like JSON", '{"a": 1}'],
    ["a number's digits", "123"],
    ["beginning with the mark", "\u0001 and more"],
    ["with a NUL", "nul \u0000 inside"],
    ["with line ends and letters beyond ASCII", "line\nend \u2028 \u2029 ✓ 😀"],
    ["of a megabyte", "Zeile \"x\" ✓\n".repeat(80000)],
  ])("a text answer %s arrives whole", async (_case, text) => {
    expect(await app.session.invoke("fs.write_text", { path: "answer.txt", baseDir: "appData", text })).toEqual({ ok: null });
    const read = await app.session.invoke<string>("fs.read_text", { path: "answer.txt", baseDir: "appData" });
    expect(read.ok === text).toBe(true);
  });

  it("refuses to navigate away from the application", async () => {
    await app.session.executeScript("location.href = 'https://example.com/'");
    await sleep(300);
    expect(await app.session.url()).toBe("ormex://localhost/index.html");
  });

  it("a second launch with one zozaredu link delivers exactly that link and adds no window", async () => {
    const url = "zozaredu://openrouter?code=abc";
    const run = await app.launchAgain([url]);
    expect(run.code).toBe(0);
    const seen = await app.session.waitFor<unknown[]>(
      "return window.__seen.filter((d) => d.event === 'deep-link').length && window.__seen.filter((d) => d.event === 'deep-link')",
      "the deep-link event",
    );
    expect(seen).toEqual([{ event: "deep-link", payload: [url] }]);
    expect(await app.session.invoke("deep_link.get_current")).toEqual({ ok: [url] });
    const windows = await app.session.invoke<{ label: string }[]>("window.list");
    expect(windows.ok?.map((w) => w.label)).toEqual(["main"]);
  });

  it("a second launch in automation mode hands over too, so two processes never share the folders", async () => {
    const run = await app.launchAgain(["--automation"]);
    expect(run).toMatchObject({ code: 0, stderr: "" });
    const windows = await app.session.invoke<{ label: string }[]>("window.list");
    expect(windows.ok?.map((w) => w.label)).toEqual(["main"]);
  });

  it.each([
    ["two links", ["zozaredu://openrouter?code=1", "zozaredu://openrouter?code=2"]],
    ["a link of another scheme", ["https://example.com/?code=1"]],
    ["no argument", []],
    ["a word that is no URL", ["openrouter"]],
  ])("a second launch with %s delivers nothing", async (_case, args) => {
    await app.session.executeScript("window.__seen.length = 0");
    const run = await app.launchAgain(args);
    expect(run.code).toBe(0);
    // A marker event sent after the launch was handed over arrives after any deep link would have.
    await app.session.invoke("events.emit", { event: "marker", payload: 1 });
    await app.session.waitFor("return window.__seen.some((d) => d.event === 'marker')", "the marker event");
    const events = await app.session.executeScript<{ event: string }[]>("return window.__seen");
    expect(events.filter((e) => e.event === "deep-link")).toEqual([]);
  });
});
