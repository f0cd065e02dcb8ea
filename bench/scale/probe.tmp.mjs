import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadHarness } from "../floor/window.mjs";
import { findHost } from "../proc.mjs";
const COMPANY = "5ca1e000-0000-4000-8000-000000000001";
const work = mkdtempSync(join(tmpdir(), "ormex-probe-"));
const { launchApp } = await loadHarness(work);
const first = await launchApp();
const folderName = (await first.session.invoke("path.base_dir", { dir: "appData" })).ok.slice(first.env.XDG_DATA_HOME.length + 1);
await first.close();
const files = process.argv.slice(2);
function processStartMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const ticks = Number(fields[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptime - ticks / 100) * 1000;
}
for (const file of files) for (let round = 0; round < Number(process.env.ROUNDS ?? 2); round++) {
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
  const start = processStartMs(findHost(app.env.XDG_DATA_HOME));
  const marks = await app.session.executeScript(`return [["page", performance.timeOrigin], ...performance.getEntriesByType("mark").map((m) => [m.name, performance.timeOrigin + m.startTime])];`);
  console.log(file, marks.map(([n, t]) => `${n} ${Math.round(t - start)}`).join(", "));
  await app.close();
}
