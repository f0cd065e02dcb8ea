import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadHarness } from "../floor/window.mjs";
const COMPANY = "5ca1e000-0000-4000-8000-000000000001";
const work = mkdtempSync(join(tmpdir(), "ormex-probe-"));
const { launchApp } = await loadHarness(work);
const first = await launchApp();
const folderName = (await first.session.invoke("path.base_dir", { dir: "appData" })).ok.slice(first.env.XDG_DATA_HOME.length + 1);
await first.close();
const file = process.argv[2];
const text = readFileSync(file, "utf8");
const data = JSON.parse(text);
const registry = { companies: [{ id: COMPANY, name: "Bench Co", createdAt: data.employees[0].createdAt }], activeId: COMPANY, mode: "switcher", switcherKeepRunning: false };
const seed = (env) => {
  const appData = join(env.XDG_DATA_HOME, folderName);
  mkdirSync(join(appData, "Ormex/companies", COMPANY), { recursive: true });
  writeFileSync(join(appData, "Ormex/companies.json"), JSON.stringify(registry, null, 2));
  writeFileSync(join(appData, `Ormex/companies/${COMPANY}/ormex-data.json`), text);
};
const app = await launchApp({ seed });
await app.session.waitFor(`return !!performance.getEntriesByName("ormex:company-shown")[0]`, "shown", 600000);
await app.session.command("POST", "/timeouts", { script: 600000 });
for (let i = 0; i < 4; i++) {
  const r = await app.session.executeAsyncScript(`const done = arguments[0];
    (async () => {
      const files = window.__ORMEX_FILES__;
      await files.flush();
      window.__postMs = 0;
      performance.clearMarks();
      const s = window.__ORMEX_STORE__.getState();
      const t = s.data.tasks[${i} * 7 + 3];
      const t0 = performance.now();
      s.changeTaskStatus(t.id, t.status === "review" ? "blocked" : "review", "You", null);
      await new Promise((r) => setTimeout(r, 50));
      await files.flush();
      const marks = performance.getEntriesByType("mark").map((m) => m.name + " " + Math.round(m.startTime - t0));
      return marks.join(", ") + " post " + Math.round(window.__postMs) + ", flushed " + Math.round(performance.now() - t0);
    })().then(done, (e) => done(String(e)));`);
  console.log(r);
}
for (let i = 0; i < 3; i++) {
  const r = await app.session.executeAsyncScript(`const done = arguments[0];
    (async () => {
      const data = window.__ORMEX_STORE__.getState().data;
      const t0 = performance.now();
      const compact = JSON.stringify(data);
      const t1 = performance.now();
      await window.__ORMEX_PLATFORM__.fs.writeJsonFile("Ormex/bare.json", [compact], { baseDir: "appData" });
      const t2 = performance.now();
      const postMs = window.__postMs; window.__postMs = 0;
      await window.__ORMEX_PLATFORM__.fs.writeTextFile("Ormex/bare2.json", [compact], { baseDir: "appData" });
      const t3 = performance.now();
      const ascii = compact.replace(/[^\x00-\x7f]/g, "?");
      window.__postMs = 0;
      const a0 = performance.now();
      await window.__ORMEX_PLATFORM__.fs.writeTextFile("Ormex/bare3.json", [ascii], { baseDir: "appData" });
      const asciiMs = performance.now() - a0;
      const asciiPost = window.__postMs;
      const e0 = performance.now();
      const escaped = compact.replace(/[^\x00-\x7f]/g, (c) => "\\\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
      const escapeMs = performance.now() - e0;
      const t4 = performance.now();
      let n = 0, len = 0;
      for await (const piece of window.__ORMEX_JSONPIECES__(data, { compact: true })) { n++; len += piece.length; }
      const t5 = performance.now();
      return "ascii " + Math.round(asciiMs) + " post " + Math.round(asciiPost) + " escape " + Math.round(escapeMs) + " " + (escaped.length - compact.length) + " pieces " + Math.round(t5 - t4) + " (" + n + ") " + "stringify " + Math.round(t1 - t0) + ", writeJson " + Math.round(t2 - t1) + ", writeText " + Math.round(t3 - t2) + " postMs " + Math.round(postMs) + "/" + Math.round(window.__postMs) + " len " + compact.length;
    })().then(done, (e) => done(String(e)));`);
  console.log(r);
}
await app.close();
