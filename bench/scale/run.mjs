// A growing company in the real window: companies of 500, 5,000 and 20,000
// tasks (the store bench's generator), each laid on disk and opened by the real
// binary through the end-to-end harness. Per size: launch → dashboard, opening
// the task board (list and Kanban), interactions to the next frame, change →
// saved on disk beside a bare JSON.stringify + one host write of the same data,
// the longest the page was held during the save, and the web process's
// resident memory. Run through bench/scale/run.sh (needs a display and a bus).
import { closeSync, fsyncSync, mkdtempSync, mkdirSync, openSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { runnerImport } from "vite";

import { loadHarness } from "../floor/window.mjs";
import { descendants, memoryKb } from "../proc.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const sizes = (process.argv[2] ?? "500,5000,20000").split(",").map(Number);
const saveRounds = Number(process.argv[3] ?? 3);
const verbose = process.env.BENCH_VERBOSE === "1";
const COMPANY = "5ca1e000-0000-4000-8000-000000000001";
const EMPLOYEES = 50;

const work = mkdtempSync(join(tmpdir(), "ormex-bench-scale-"));
const { launchApp, sleep } = await loadHarness(work);
const { module: generator } = await runnerImport(join(root, "bench/store/bench.ts"), { configFile: false, logLevel: "silent" });
const pageCode = readFileSync(join(here, "page.js"), "utf8");

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Resident memory (kB) of the descendants of `pid` whose name starts with `prefix`. */
function residentKb(pid, prefix) {
  return descendants(pid)
    .filter((p) => p.name.startsWith(prefix))
    .reduce((kb, p) => kb + (memoryKb(p.pid).rss || 0), 0);
}

// Where the host keeps "appData" under XDG_DATA_HOME: asked of a first, empty launch.
async function appDataFolderName() {
  const app = await launchApp();
  try {
    const r = await app.session.invoke("path.base_dir", { dir: "appData" });
    return r.ok.slice(app.env.XDG_DATA_HOME.length + 1);
  } finally {
    await app.close();
  }
}

/** The file the host's atomic write would leave, written from Node: the host write's own share. */
function nodeWriteMs(path, text) {
  const t0 = performance.now();
  const tmp = `${path}.tmp`;
  const fd = openSync(tmp, "w");
  writeFileSync(fd, text);
  fsyncSync(fd);
  closeSync(fd);
  renameSync(tmp, path);
  return performance.now() - t0;
}

async function measureSize(tasks, folderName) {
  const data = generator.generateCompany(EMPLOYEES, tasks, 10, 500, 1000, { projects: 20, schedules: 20, chats: 5, withoutSecrets: true });
  const text = JSON.stringify(data, null, 2);
  const registry = { companies: [{ id: COMPANY, name: "Bench Co", createdAt: data.employees[0].createdAt }], activeId: COMPANY, mode: "switcher", switcherKeepRunning: false };
  let dataFile = "";
  const seed = (env) => {
    const appData = join(env.XDG_DATA_HOME, folderName);
    mkdirSync(join(appData, "Ormex/companies", COMPANY), { recursive: true });
    writeFileSync(join(appData, "Ormex/companies.json"), JSON.stringify(registry, null, 2));
    dataFile = join(appData, "Ormex/companies", COMPANY, "ormex-data.json");
    writeFileSync(dataFile, text);
  };
  const r = { tasks, megabytes: Buffer.byteLength(text) / 1e6 };

  const t0 = performance.now();
  const app = await launchApp({ seed });
  try {
    const s = app.session;
    await s.waitFor(
      `return !!document.querySelector('.content .cards') && document.querySelector('.side-foot')?.textContent.includes('${EMPLOYEES} active employees')`,
      "the dashboard with the company's figures",
      300000,
    );
    await s.executeAsyncScript("requestAnimationFrame(() => setTimeout(arguments[0], 0))");
    r.launchMs = performance.now() - t0;
    await s.command("POST", "/timeouts", { script: 300000 });
    await s.executeScript(pageCode);
    const page = (fn, ...args) =>
      s.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__scaleBench[arguments[0]](...arguments[1]).then(done, (e) => done({ error: String(e) }));`,
        [fn, args],
      );
    const run = async (name, fn, ...args) => {
      const v = await page(fn, ...args);
      if (v && typeof v === "object" && "error" in v) throw new Error(`${name}: ${v.error}`);
      if (verbose) console.log(`  ${tasks} ${name}: ${typeof v === "number" ? v.toFixed(1) : JSON.stringify(v)}`);
      return v;
    };

    r.openListMs = await run("open list", "openPage", "Tasks", "[data-task-id]");
    r.filterMs = await run("status filter", "boardSelect", "Status", "review", "[data-task-id]");
    await run("status filter back", "boardSelect", "Status", "all", "[data-task-id]");
    r.openKanbanMs = await run("open kanban", "boardSelect", "View", "kanban", "[data-column] [data-task-id]");
    await run("back to list", "boardSelect", "View", "list", "[role=list] [data-task-id]");
    r.openTaskMs = await run("open a task", "openTask");
    r.statusMs = median([await run("status", "statusChange"), await run("status", "statusChange"), await run("status", "statusChange")]);
    r.commentMs = median([await run("comment", "comment", "a first note"), await run("comment", "comment", "a second note"), await run("comment", "comment", "a third note")]);
    await run("open chat", "openChat");
    r.keyMs = median([await run("key", "keystroke", "h"), await run("key", "keystroke", "he"), await run("key", "keystroke", "hel")]);
    r.openActivityMs = await run("open activity", "openPage", "Activity", ".content .chat-head");
    r.openInboxMs = await run("open inbox", "openPage", "Inbox", ".content .page");
    r.openDashboardMs = await run("open dashboard", "openPage", "Dashboard", ".content .cards");
    r.openSearchMs = await run("open search", "openPage", "Search", ".content input");

    // Memory with the board shown, after the page has settled.
    await run("board for memory", "openPage", "Tasks", "[data-task-id]");
    await sleep(3000);
    r.webMb = residentKb(app.pid, "WebKitWebProces") / 1024;

    // Saves: the store's (a status change until the file on disk is replaced)
    // and the bare baseline take turns after one warm-up of each.
    await sleep(1000); // the saves the interactions scheduled land first
    const bareFile = join(dirname(dataFile), "bench-bare.json");
    const saves = { store: [], held: [], bare: [], stringify: [], bridgeWrite: [], nodeWrite: [] };
    for (let round = 0; round <= saveRounds; round++) {
      const sides = [
        async () => {
          const before = statSync(dataFile);
          const t = performance.now();
          await run("change", "changeThenWatch", round * 7 + 3);
          for (;;) {
            const now = statSync(dataFile, { throwIfNoEntry: false });
            if (now && (now.ino !== before.ino || now.mtimeMs !== before.mtimeMs)) break;
            await sleep(5);
          }
          const ms = performance.now() - t;
          const held = await s.executeScript("return window.__scaleBench.stopWatch()");
          if (round > 0) {
            saves.store.push(ms);
            saves.held.push(held);
          }
        },
        async () => {
          const b = await run("bare save", "bareSave", `Ormex/companies/${COMPANY}/bench-bare.json`);
          const w = nodeWriteMs(bareFile, readFileSync(bareFile, "utf8"));
          if (round > 0) {
            saves.bare.push(b.totalMs);
            saves.stringify.push(b.stringifyMs);
            saves.bridgeWrite.push(b.writeMs);
            saves.nodeWrite.push(w);
          }
        },
      ];
      if (round % 2) sides.reverse();
      for (const side of sides) await side();
    }
    for (const [k, v] of Object.entries(saves)) r[`${k}SaveMs`] = median(v);
    if (verbose) console.log(`  ${tasks} saves`, JSON.stringify(saves));

    // And again after the saves: what their text left behind until collected.
    await sleep(3000);
    r.webAfterSavesMb = residentKb(app.pid, "WebKitWebProces") / 1024;
    return r;
  } finally {
    await app.close();
  }
}

const results = [];
try {
  const folderName = await appDataFolderName();
  for (const n of sizes) {
    console.error(`scale: ${n} tasks…`);
    results.push(await measureSize(n, folderName));
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}

const rows = [
  ["data file (MB)", "megabytes"],
  ["launch → dashboard", "launchMs"],
  ["open task board (list)", "openListMs"],
  ["open task board (Kanban)", "openKanbanMs"],
  ["status filter → next frame", "filterMs"],
  ["open a task → next frame", "openTaskMs"],
  ["status change → next frame", "statusMs"],
  ["comment → next frame", "commentMs"],
  ["chat keystroke → next frame", "keyMs"],
  ["open Activity", "openActivityMs"],
  ["open Inbox", "openInboxMs"],
  ["open Dashboard", "openDashboardMs"],
  ["open Search", "openSearchMs"],
  ["change → saved on disk", "storeSaveMs"],
  ["  page held during the save (longest)", "heldSaveMs"],
  ["bare stringify + host write (calls of <= 32 Mi chars)", "bareSaveMs"],
  ["  of which JSON.stringify", "stringifySaveMs"],
  ["  of which bridge + host write", "bridgeWriteSaveMs"],
  ["  the same write from Node (write + fsync + rename)", "nodeWriteSaveMs"],
  ["web process resident on the board (MB)", "webMb"],
  ["  the same after the saves (MB)", "webAfterSavesMb"],
];
const first = results[0];
const last = results[results.length - 1];
const fmt = (v) => (v === undefined ? "—" : v >= 100 ? v.toFixed(0) : v.toFixed(1));
console.log(`scale: ${EMPLOYEES} employees, 20 projects, 20 schedules, 500 activity lines, 5 chats of 1,000 messages; times in ms`);
console.log(["".padEnd(52), ...results.map((r) => `${r.tasks} tasks`.padStart(13)), `${last.tasks}/${first.tasks}`.padStart(12)].join(""));
for (const [label, key] of rows) {
  console.log([label.padEnd(52), ...results.map((r) => fmt(r[key]).padStart(13)), `${(last[key] / first[key]).toFixed(2)}x`.padStart(12)].join(""));
}

const goal = (label, ok, detail) => console.log(`  ${ok ? "met    " : "NOT met"} ${label}: ${detail}`);
console.log(`goals at ${last.tasks} tasks:`);
for (const key of ["statusMs", "commentMs", "keyMs", "filterMs", "openTaskMs"]) {
  goal(`${rows.find((r) => r[1] === key)[0]} ≤ 100 ms`, last[key] <= 100, `${fmt(last[key])} ms`);
}
for (const key of ["openListMs", "openKanbanMs", "openActivityMs", "openInboxMs", "openDashboardMs", "openSearchMs"]) {
  goal(`${rows.find((r) => r[1] === key)[0]} ≤ 1 s`, last[key] <= 1000, `${fmt(last[key])} ms`);
}
const launchRatio = last.launchMs / first.launchMs;
goal("launch → dashboard ≤ 2× the smallest company's", launchRatio <= 2, `${launchRatio.toFixed(2)}x`);
const memRatio = (last.webMb - first.webMb) / (last.megabytes - first.megabytes);
goal("web memory growth ≤ 3× the data file's growth", memRatio <= 3, `${memRatio.toFixed(2)}x (${fmt(last.webMb - first.webMb)} MB for ${fmt(last.megabytes - first.megabytes)} MB)`);
goal("page held ≤ 100 ms while saving", last.heldSaveMs <= 100, `${fmt(last.heldSaveMs)} ms`);
const saveRatio = last.storeSaveMs / last.bareSaveMs;
goal("change → saved ≤ 1.5× bare stringify + host write", saveRatio <= 1.5, `${saveRatio.toFixed(2)}x (the store's debounce of its save is part of it)`);
process.exit(0);
