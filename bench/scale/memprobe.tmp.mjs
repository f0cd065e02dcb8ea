import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadHarness } from "../floor/window.mjs";
import { descendants, findHost, memoryKb } from "../proc.mjs";
const COMPANY = "5ca1e000-0000-4000-8000-000000000001";
const work = mkdtempSync(join(tmpdir(), "ormex-probe-"));
const { launchApp, sleep } = await loadHarness(work);
const first = await launchApp();
const folderName = (await first.session.invoke("path.base_dir", { dir: "appData" })).ok.slice(first.env.XDG_DATA_HOME.length + 1);
await first.close();
function web(pid) {
  const kb = descendants(pid).filter((p) => p.name.startsWith("WebKitWebProces")).map((p) => memoryKb(p.pid));
  return Math.round(kb.reduce((t, m) => t + (m.priv || 0), 0) / 1024);
}
async function settled(pid) { let low = 1e9; for (let i = 0; i < 40; i++) { low = Math.min(low, web(pid)); await sleep(500); } return low; }
for (const file of process.argv.slice(2)) {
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
  const host = findHost(app.env.XDG_DATA_HOME);
  const atLaunch = await settled(host);
  const marks = [];
  for (let i = 0; i < 12; i++) {
    if (i === 3 || i === 6) marks.push(await settled(host));
    await app.session.executeAsyncScript(`const done = arguments[0];
      (async () => { const files = window.__ORMEX_FILES__; await files.flush(); const s = window.__ORMEX_STORE__.getState(); const t = s.data.tasks[${i} * 7 + 3];
        s.changeTaskStatus(t.id, t.status === "review" ? "blocked" : "review", "You", null); await new Promise((r) => setTimeout(r, 50)); await files.flush(); })().then(done, (e) => done(String(e)));`);
  }
  const afterSaves = await settled(host);
  console.log(file, "private MB at launch", atLaunch, "after 3, 6, 12 saves", marks.join(" "), afterSaves);
  await app.close();
}
