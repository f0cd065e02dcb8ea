// Company data files in the real binary: files no save could write back as
// they were read are kept aside untouched while the company starts empty, a
// save the file service refuses is shown to the owner until one lands, and
// the first save after a long file was read sends only what changed.
import { readFileSync, statSync, writeFileSync } from "node:fs";

import { describe, it, expect, beforeAll, afterAll } from "vitest";
import { newTask } from "../../app/store/factories";
import { launchApp, type App } from "./harness";

const APP_DATA = { baseDir: "appData" };

describe("stored data that cannot be saved back", () => {
  let app: App;
  beforeAll(async () => {
    app = await launchApp();
  });
  afterAll(() => app?.close());

  it.each([
    ["a value 100,000 levels deep", `{"tasks":[],"extra":${"[".repeat(100_000)}${"]".repeat(100_000)}}`],
    ["a number too large for a double", '{"tasks":[],"settings":{"companyName":"Huge","maxReviewRounds":1e400}}'],
  ])("%s is set aside and the company starts empty", async (_name, planted) => {
    const s = app.session;
    await s.waitFor("return !!document.querySelector('.app .sidebar .navitem')", "the shell");
    const registry = JSON.parse((await s.invoke<string>("fs.read_text", { path: "Ormex/companies.json", ...APP_DATA })).ok!);
    const folder = `Ormex/companies/${registry.activeId}`;
    const dataPath = `${folder}/ormex-data.json`;
    expect(await s.invoke("fs.mkdir", { path: folder, recursive: true, ...APP_DATA })).toEqual({ ok: null });
    expect(await s.invoke("fs.write_text", { path: dataPath, text: planted, ...APP_DATA })).toEqual({ ok: null });
    const before = (await s.invoke<{ name: string }[]>("fs.read_dir", { path: folder, ...APP_DATA })).ok!.map((e) => e.name);

    // The old document is marked, so the wait below can only end in the new one, once its store has loaded.
    await s.executeScript("window.__ORMEX_OLD_DOCUMENT__ = true; location.reload()");
    await s.waitFor(
      "return !window.__ORMEX_OLD_DOCUMENT__ && !!window.__ORMEX_STORE__?.getState().ready && !!document.querySelector('.app .sidebar .navitem')",
      "the shell after reload",
    );

    const names = (await s.invoke<{ name: string }[]>("fs.read_dir", { path: folder, ...APP_DATA })).ok!.map((e) => e.name);
    const aside = names.filter((n) => n.includes(".unreadable-") && !before.includes(n));
    expect(aside).toHaveLength(1);
    expect((await s.invoke<string>("fs.read_text", { path: `${folder}/${aside[0]}`, ...APP_DATA })).ok).toBe(planted);

    // The company works and saves: the first change writes an ordinary file, and no save notice shows.
    await s.executeScript("[...document.querySelectorAll('.navitem')].find((b) => b.textContent.includes('Projects')).click()");
    await s.waitFor("return [...document.querySelectorAll('label')].some((l) => l.textContent === 'New project')", "the Projects page");
    await s.executeScript(`
      const label = [...document.querySelectorAll('label')].find((l) => l.textContent === 'New project');
      const input = document.getElementById(label.htmlFor);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'After the set-aside');
      input.dispatchEvent(new Event('input', { bubbles: true }));`);
    await s.executeScript("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Add').click()");
    // Polled through the page: the debounced save lands on its own time.
    const savedNames = await s.executeAsyncScript<string[] | null>(
      `const path = arguments[0];
       const done = arguments[arguments.length - 1];
       const until = Date.now() + 15000;
       const poll = () => window.webkit.messageHandlers.ormex
         .postMessage({ cmd: "fs.read_text", args: { path, baseDir: "appData" } })
         .then((v) => {
           let names = null;
           // A text answer comes as itself behind U+0001 (host/app/bridge.h).
           try { names = JSON.parse(v.slice(1)).projects.map((p) => p.name); } catch {}
           if (names && names.length > 0) done(names);
           else if (Date.now() > until) done(null);
           else setTimeout(poll, 50);
         }, () => done(null));
       poll();`,
      [dataPath],
    );
    expect(savedNames).toEqual(["After the set-aside"]);
    expect(await s.executeScript("return document.querySelector('[role=alert]')?.textContent ?? null")).toBeNull();
  });

  it("a save that cannot be written is shown until a retry lands", async () => {
    const s = app.session;
    await s.waitFor("return !!document.querySelector('.app .sidebar .navitem')", "the shell");
    const registry = JSON.parse((await s.invoke<string>("fs.read_text", { path: "Ormex/companies.json", ...APP_DATA })).ok!);
    const dataPath = `Ormex/companies/${registry.activeId}/ormex-data.json`;
    // A folder where the data file belongs: the atomic write cannot put a file there.
    await s.invoke("fs.remove", { path: dataPath, ...APP_DATA });
    expect(await s.invoke("fs.mkdir", { path: `${dataPath}/blocker`, recursive: true, ...APP_DATA })).toEqual({ ok: null });

    await s.executeScript("[...document.querySelectorAll('.navitem')].find((b) => b.textContent.includes('Settings')).click()");
    await s.executeScript("[...document.querySelectorAll('.navitem')].find((b) => b.textContent.includes('Projects')).click()");
    await s.waitFor("return [...document.querySelectorAll('label')].some((l) => l.textContent === 'New project')", "the Projects page");
    await s.executeScript(`
      const label = [...document.querySelectorAll('label')].find((l) => l.textContent === 'New project');
      const input = document.getElementById(label.htmlFor);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'Kept while blocked');
      input.dispatchEvent(new Event('input', { bubbles: true }));`);
    await s.executeScript("[...document.querySelectorAll('button')].find((b) => b.textContent === 'Add').click()");
    const notice = await s.waitFor<string>("return document.querySelector('[role=alert]')?.textContent", "the save notice");
    expect(notice).toContain("can't save this company's changes");
    expect(notice).toContain("keeps trying");

    expect(await s.invoke("fs.remove", { path: dataPath, recursive: true, ...APP_DATA })).toEqual({ ok: null });
    await s.waitFor("return !document.querySelector('[role=alert]')", "the notice to go");
    const saved = JSON.parse((await s.invoke<string>("fs.read_text", { path: dataPath, ...APP_DATA })).ok!);
    expect(saved.projects.map((p: { name: string }) => p.name)).toContain("Kept while blocked");
  });
});

describe("the first save after a long company file was read", () => {
  let app: App;
  beforeAll(async () => {
    app = await launchApp();
  });
  afterAll(() => app?.close());

  it("sends only the blocks of tasks that changed, were repaired or numbered, and the file holds all of it", async () => {
    const s = app.session;
    await s.waitFor("return !!window.__ORMEX_STORE__?.getState().ready", "the store");
    const appData = (await s.invoke<string>("path.base_dir", { dir: "appData" })).ok!;
    const registry = JSON.parse(readFileSync(`${appData}/Ormex/companies.json`, "utf8"));
    const file = `${appData}/Ormex/companies/${registry.activeId}/ormex-data.json`;
    // Longer than a piece of a read: 12 blocks of 256 tasks, laid out as the app writes it.
    const tasks: Record<string, unknown>[] = Array.from({ length: 3000 }, (_, i) => ({
      ...newTask(`Prüfe “Angebot” ${i}`, "details ".repeat(20)),
      number: i + 1,
      history: [{ author: "You", change: "Created — moved to Backlog", date: "2026-01-01T00:00:00.000Z" }],
    }));
    delete tasks[800].comments; // repaired as it is read, in the fourth block
    delete tasks[1900].number; // numbered once loaded, in the eighth
    writeFileSync(file, JSON.stringify({ tasks }, null, 2));
    expect(statSync(file).size).toBeGreaterThan(1 << 20);

    await s.executeScript("window.__ORMEX_OLD_DOCUMENT__ = true; location.reload()");
    await s.waitFor("return !window.__ORMEX_OLD_DOCUMENT__ && !!window.__ORMEX_STORE__?.getState().ready", "the store after reload");
    expect(await s.executeScript("return window.__ORMEX_STORE__.getState().data.tasks.length")).toBe(3000);
    const before = statSync(file);

    // What the save sends, noted on its way to the host.
    await s.executeScript(`
      const handler = window.webkit.messageHandlers.ormex;
      const post = handler.postMessage.bind(handler);
      window.__sent = { reused: 0, pieces: 0 };
      handler.postMessage = (m) => {
        if (m.cmd === "fs.write_text" && m.args.piece) {
          window.__sent.pieces++;
          if (m.args.piece.reuse) window.__sent.reused++;
        }
        return post(m);
      };
      const st = window.__ORMEX_STORE__.getState();
      st.updateTask({ ...st.data.tasks[5], title: "changed ✓" });`);
    await s.executeAsyncScript("const done = arguments[arguments.length - 1]; window.__ORMEX_FILES__.flush().then(() => done(true));");
    const after = statSync(file);
    expect(after.ino === before.ino && after.mtimeMs === before.mtimeMs).toBe(false);

    const sent = await s.executeScript<{ reused: number; pieces: number }>("return window.__sent");
    expect(sent.reused).toBe(9);
    const text = readFileSync(file, "utf8");
    const saved = JSON.parse(text);
    expect(text).toBe(JSON.stringify(saved, null, 2));
    const held = JSON.parse(await s.executeScript<string>("return JSON.stringify(window.__ORMEX_STORE__.getState().data)"));
    expect(saved.tasks).toEqual(held.tasks);
    expect(saved.tasks[5].title).toBe("changed ✓");
    expect(saved.tasks[800].comments).toEqual([]);
    expect(saved.tasks[1900].number).toBe(3001);
  });
});
