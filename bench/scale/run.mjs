// A growing company in the real window, as the owner waits for it: companies of
// 500, 5,000 and 20,000 tasks (the store bench's generator), each laid on disk
// and opened by the real binary through the end-to-end harness. Per size: the
// host process's start → the dashboard showing the company's figures, the
// data file's read through the platform beside the floor program moving the
// same bytes, the pages and interactions to the next frame, change → saved
// (until a file that parses and holds the change is on disk) beside a bare
// JSON.stringify in the page plus writing those bytes from Node, the longest
// the page was held during a save, and the web process's memory. Run through
// bench/scale/run.sh (needs a display and a bus).
import { execFileSync } from "node:child_process";
import { closeSync, fstatSync, fsyncSync, mkdtempSync, mkdirSync, openSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { runnerImport } from "vite";

import { launchFloor } from "../floor/program.mjs";
import { loadHarness, startBodyServer } from "../floor/window.mjs";
import { alive, descendants, findHost, memoryKb } from "../proc.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const buildDir = resolve(process.argv[2] ?? "build");
const sizes = (process.argv[3] ?? "500,5000,20000").split(",").map(Number);
const rounds = Number(process.argv[4] ?? 3);
const verbose = process.env.BENCH_VERBOSE === "1";
const COMPANY = "5ca1e000-0000-4000-8000-000000000001";
const EMPLOYEES = 50;

const work = mkdtempSync(join(tmpdir(), "ormex-bench-scale-"));
const { launchApp, sleep } = await loadHarness(work);
const { module: generator } = await runnerImport(join(root, "bench/store/bench.ts"), { configFile: false, logLevel: "silent" });
const pageCode = readFileSync(join(here, "page.js"), "utf8");

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Resident and private memory (MB) of the web processes below `pid`. */
function webMemoryMb(pid) {
  const kb = descendants(pid)
    .filter((p) => p.name.startsWith("WebKitWebProces"))
    .map((p) => memoryKb(p.pid));
  const sum = (f) => kb.reduce((t, m) => t + (m[f] || 0), 0) / 1024;
  return { rss: sum("rss"), priv: sum("priv") };
}

/**
 * What the web processes hold at rest: the lowest of samples over thirty
 * seconds, since the page's collector gives back the garbage of the last
 * save or page only in its own time; the highest sample beside it.
 */
async function settledWebMemoryMb(pid) {
  let low = null;
  let peak = 0;
  for (let i = 0; i < 60; i++) {
    const m = webMemoryMb(pid);
    if (!low || m.priv < low.priv) low = m;
    peak = Math.max(peak, m.rss);
    await sleep(500);
  }
  return { ...low, peak };
}

const TICKS_PER_SECOND = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());

/** When a process started, in wall-clock milliseconds (its start in /proc is in clock ticks since boot). */
function processStartMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const startTicks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptime - startTicks / TICKS_PER_SECOND) * 1000;
}

// The wall-clock moment the window first showed its company: the mark the shell
// sets once its first render with the company's data is committed (the frame
// that paints it follows; performance.timeOrigin is wall-clock).
const COMPANY_SHOWN = `const mark = performance.getEntriesByName("ormex:company-shown")[0];
  return mark ? performance.timeOrigin + mark.startTime : 0;`;

/**
 * Waits until a file that parses and holds the change is on disk and resolves
 * the wall-clock moment it appeared, with what `atReplacement` resolved when
 * that file was first seen (before this process reads and parses it: its own
 * work on the same CPUs is not the page's). A replacement that holds an older
 * state (a write under way before the change) is passed over.
 */
async function changeOnDisk(file, after, change, atReplacement = async () => undefined, timeoutMs = 600000) {
  const end = Date.now() + timeoutMs;
  let last = after;
  const same = (a, b) => a && b && a.ino === b.ino && a.mtimeMs === b.mtimeMs && a.size === b.size;
  for (;;) {
    if (Date.now() > end) throw new Error("the change never reached the file on disk");
    const seen = statSync(file, { throwIfNoEntry: false });
    if (!seen || same(seen, last)) {
      await sleep(2);
      continue;
    }
    const at = Date.now();
    const mark = await atReplacement();
    const fd = openSync(file, "r");
    let text;
    try {
      const opened = fstatSync(fd);
      if (!same(opened, seen)) continue; // replaced again meanwhile: time the newer one
      text = readFileSync(fd, "utf8");
    } finally {
      closeSync(fd);
    }
    last = seen;
    const task = JSON.parse(text).tasks.find((t) => t.id === change.taskId);
    if (task?.status === change.status) return { at, mark };
  }
}

/**
 * Closes a window and waits until its processes are gone: a large company's
 * processes take a moment to give their memory back as they end, and a
 * launch measured meanwhile on the same CPUs would pay for it.
 */
async function closeWhole(app) {
  const pids = descendants(app.pid).map((p) => p.pid);
  await app.close();
  const deadline = Date.now() + 30000;
  while (pids.some(alive) && Date.now() < deadline) await sleep(5);
}

// Where the host keeps "appData" under XDG_DATA_HOME: asked of a first, empty launch.
async function appDataFolderName() {
  const app = await launchApp();
  try {
    const r = await app.session.invoke("path.base_dir", { dir: "appData" });
    return r.ok.slice(app.env.XDG_DATA_HOME.length + 1);
  } finally {
    await closeWhole(app);
  }
}

/** The bytes of a save written from Node as an atomic writer does (write, fsync, rename). */
function nodeWriteMs(path, bytes) {
  const t0 = performance.now();
  const tmp = `${path}.tmp`;
  const fd = openSync(tmp, "w");
  writeFileSync(fd, bytes);
  fsyncSync(fd);
  closeSync(fd);
  renameSync(tmp, path);
  return performance.now() - t0;
}

/** Process start → the company shown, once the dashboard shows the company's figures. */
async function launchTime(app, tasks) {
  const s = app.session;
  await s.waitFor(
    `return !!document.querySelector('.content .cards') && !!document.querySelector('.side-foot')?.textContent.includes('${EMPLOYEES} active employees')`,
    "the dashboard with the company's figures",
    600000,
  );
  const start = processStartMs(findHost(app.env.XDG_DATA_HOME));
  if (verbose) {
    const marks = await s.executeScript(`return [["page", performance.timeOrigin], ...performance.getEntriesByType("mark").map((m) => [m.name, performance.timeOrigin + m.startTime])];`);
    console.log(`  ${tasks} launch phases`, marks.map(([n, t]) => `${n} ${Math.round(t - start)}`).join(", "));
  }
  return (await s.executeScript(COMPANY_SHOWN)) - start;
}

async function measureSize(tasks, folderName) {
  const data = generator.generateCompany(EMPLOYEES, tasks, 10, 500, 1000, { projects: 20, schedules: 20, chats: 5, withoutSecrets: true });
  const text = JSON.stringify(data, null, 2);
  const registry = { companies: [{ id: COMPANY, name: "Bench Co", createdAt: data.employees[0].createdAt }], activeId: COMPANY, mode: "switcher", switcherKeepRunning: false };
  const dataRel = `Ormex/companies/${COMPANY}/ormex-data.json`;
  const bareRel = `Ormex/companies/${COMPANY}/bench-bare.json`;
  let dataFile = "";
  const seed = (env) => {
    const appData = join(env.XDG_DATA_HOME, folderName);
    mkdirSync(join(appData, "Ormex/companies", COMPANY), { recursive: true });
    writeFileSync(join(appData, "Ormex/companies.json"), JSON.stringify(registry, null, 2));
    dataFile = join(appData, dataRel);
    writeFileSync(dataFile, text);
  };
  const r = { tasks, megabytes: Buffer.byteLength(text) / 1e6 };

  // One launch is one sample of a busy machine: the median of `rounds`
  // launches, the last one's window kept for the rest.
  const launches = [];
  let app = null;
  for (let i = 0; i < rounds; i++) {
    if (app) await closeWhole(app);
    app = await launchApp({ seed });
    launches.push(await launchTime(app, tasks));
  }
  r.launchMs = median(launches);
  if (verbose) console.log(`  ${tasks} launches`, JSON.stringify(launches));
  try {
    const s = app.session;
    await s.command("POST", "/timeouts", { script: 600000 });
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
    // How long the page has been held since the change, read as the save's file appears.
    const heldSoFar = () => s.executeScript("return window.__scaleBench.peekWatch()");
    const medianOf = async (name, fn, args) => {
      const xs = [];
      for (const a of args) xs.push(await run(name, fn, ...a));
      return median(xs);
    };

    // The first change after the launch has no earlier write of this window
    // to build on: it builds on the file as read (what the host finds of its
    // blocks there). Every later one builds on the last, sending only the
    // blocks of records that changed.
    {
      const before = statSync(dataFile);
      const change = await run("first change", "changeWhenIdle", 1);
      const saved = await changeOnDisk(dataFile, before, change, heldSoFar);
      await s.executeScript("window.__scaleBench.stopWatch()");
      r.firstSaveMs = saved.at - change.at;
      r.firstSaveHeldMs = saved.mark;
    }
    r.openListMs = await run("open list", "openPage", "Tasks", "[data-task-id]");
    r.filterMs = await run("status filter", "boardSelect", "Status", "review", "[data-task-id]");
    await run("status filter back", "boardSelect", "Status", "all", "[data-task-id]");
    r.openKanbanMs = await run("open kanban", "boardSelect", "View", "kanban", "[data-column] [data-task-id]");
    await run("back to list", "boardSelect", "View", "list", "[role=list] [data-task-id]");
    // The window's first open also lays out text in faces no page has used yet
    // (a one-time cost, the same in any company): shown apart; the figure is
    // the median of three more, each onto a closed detail panel.
    r.openFirstTaskMs = await run("open the first task", "openTask", 0);
    const opens = [];
    for (const index of [3, 6, 9]) {
      await run("close the task", "closeTask");
      opens.push(await run("open a task", "openTask", index));
    }
    r.openTaskMs = median(opens);
    r.statusMs = await medianOf("status", "statusChange", [[], [], []]);
    r.commentMs = await medianOf("comment", "comment", [["a first note"], ["a second note"], ["a third note"]]);
    await run("open chat", "openChat");
    r.keyMs = await medianOf("key", "keystroke", [["h"], ["he"], ["hel"]]);
    r.openActivityMs = await run("open activity", "openPage", "Activity", ".content .chat-head");
    r.openInboxMs = await run("open inbox", "openPage", "Inbox", ".content .page");
    r.openDashboardMs = await run("open dashboard", "openPage", "Dashboard", ".content .cards");
    r.openSearchMs = await run("open search", "openPage", "Search", ".content input");

    // Memory with the board shown, once the page has settled and the saves the interactions scheduled are on disk.
    await run("board for memory", "openPage", "Tasks", "[data-task-id]");
    await s.executeAsyncScript("window.__ORMEX_FILES__.flush().then(() => arguments[0](), () => arguments[0]())");
    const web = await settledWebMemoryMb(app.pid);
    r.webMb = web.rss;
    r.webPrivateMb = web.priv;
    r.webPeakMb = web.peak;

    // Saves: the store's (a status change made with the store idle, until a
    // file holding it is on disk) and the bare baseline take turns after one
    // warm-up of each.
    const bareFile = join(dirname(dataFile), "bench-bare.json");
    const saves = { store: [], held: [], bare: [], stringify: [], bridgeWrite: [], nodeWrite: [], bridge: [] };
    for (let round = 0; round <= rounds; round++) {
      const sides = [
        async () => {
          await s.executeAsyncScript("window.__ORMEX_FILES__.flush().then(() => arguments[0](), () => arguments[0]())");
          const before = statSync(dataFile);
          const change = await run("change", "changeWhenIdle", round * 7 + 3);
          const saved = await changeOnDisk(dataFile, before, change, heldSoFar);
          await s.executeScript("window.__scaleBench.stopWatch()");
          if (round > 0) {
            saves.store.push(saved.at - change.at);
            saves.held.push(saved.mark);
          }
        },
        async () => {
          const b = await run("bare save", "bareSave", bareRel);
          const bytes = readFileSync(bareFile);
          const w = nodeWriteMs(bareFile, bytes);
          if (round > 0) {
            saves.bare.push(b.stringifyMs + w);
            saves.stringify.push(b.stringifyMs);
            saves.bridgeWrite.push(b.bridgeWriteMs);
            saves.nodeWrite.push(w);
            saves.bridge.push(b.bridgeWriteMs - w);
          }
        },
      ];
      if (round % 2) sides.reverse();
      for (const side of sides) await side();
    }
    for (const [k, v] of Object.entries(saves)) r[`${k}SaveMs`] = median(v);
    r.heldSaveMs = Math.max(...saves.held);
    if (verbose) console.log(`  ${tasks} saves`, JSON.stringify(saves));

    // The data file's read through the platform (the launch's share), beside
    // the floor program moving as many bytes to its page in pieces; turns
    // after a warm-up of each.
    const bytes = statSync(dataFile).size;
    const server = await startBodyServer(bytes);
    const floor = await launchFloor(buildDir, work);
    try {
      const reads = { ormex: [], floor: [] };
      for (let round = 0; round <= rounds; round++) {
        const sides = [
          async () => {
            const v = await run("read", "readData", dataRel);
            if (round > 0) reads.ormex.push(v.ms);
          },
          async () => {
            const v = await floor.call("download", `${server.base}/big`);
            if (v.last !== bytes) throw new Error(`the floor program moved ${v.last} bytes of ${bytes}`);
            if (round > 0) reads.floor.push(v.ms);
          },
        ];
        if (round % 2) sides.reverse();
        for (const side of sides) await side();
      }
      r.readMs = median(reads.ormex);
      r.floorReadMs = median(reads.floor);
      if (verbose) console.log(`  ${tasks} reads`, JSON.stringify(reads));
    } finally {
      floor.close();
      server.close();
    }
    return r;
  } finally {
    await closeWhole(app);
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
  ["launch: process start → dashboard with the figures", "launchMs"],
  ["  one read of the data file through the platform, parsed", "readMs"],
  ["  the floor program moving those bytes in pieces", "floorReadMs"],
  ["open task board (list)", "openListMs"],
  ["open task board (Kanban)", "openKanbanMs"],
  ["status filter → next frame", "filterMs"],
  ["open a task → next frame", "openTaskMs"],
  ["  the window's first open of a task", "openFirstTaskMs"],
  ["status change → next frame", "statusMs"],
  ["comment → next frame", "commentMs"],
  ["chat keystroke → next frame", "keyMs"],
  ["open Activity", "openActivityMs"],
  ["open Inbox", "openInboxMs"],
  ["open Dashboard", "openDashboardMs"],
  ["open Search", "openSearchMs"],
  ["change → saved (file on disk holds it)", "storeSaveMs"],
  ["  page held during a save (longest)", "heldSaveMs"],
  ["  the first save after launch (built on the file as read)", "firstSaveMs"],
  ["    page held during it", "firstSaveHeldMs"],
  ["bare save: JSON.stringify in the page + Node write", "bareSaveMs"],
  ["  of which JSON.stringify", "stringifySaveMs"],
  ["  of which Node write + fsync + rename", "nodeWriteSaveMs"],
  ["the data through the platform's write, as the store writes", "bridgeWriteSaveMs"],
  ["  of which crossing the bridge (less the Node write)", "bridgeSaveMs"],
  ["web process resident on the board, settled (MB)", "webMb"],
  ["web process private on the board, settled (MB)", "webPrivateMb"],
  ["  the highest resident while settling (MB)", "webPeakMb"],
];
const first = results[0];
const last = results[results.length - 1];
const fmt = (v) => (v === undefined || Number.isNaN(v) ? "—" : Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(1));
console.log(`scale: ${EMPLOYEES} employees, 20 projects, 20 schedules, 500 activity lines, 5 chats of 1,000 messages; times in ms`);
console.log(["".padEnd(54), ...results.map((r) => `${r.tasks} tasks`.padStart(13)), `${last.tasks}/${first.tasks}`.padStart(12)].join(""));
for (const [label, key] of rows) {
  console.log([label.padEnd(54), ...results.map((r) => fmt(r[key]).padStart(13)), `${(last[key] / first[key]).toFixed(2)}x`.padStart(12)].join(""));
}

// The table at the largest company: each figure, its goal and whether it is met.
const table = [];
const row = (label, figure, goal, ok) => table.push([label, figure, goal, ok ? "met" : "NOT met"]);
const ms = (v) => (v >= 1000 ? `${(v / 1000).toFixed(2)} s` : `${v.toFixed(0)} ms`);
const launchRatio = last.launchMs / first.launchMs;
row("launch → dashboard", `${ms(last.launchMs)} (${launchRatio.toFixed(1)}× the ${first.tasks}-task ${ms(first.launchMs)})`, `≤ 2× the ${first.tasks}-task launch`, launchRatio <= 2);
const readRatio = last.readMs / last.floorReadMs;
row("  of which one read of the data file, parsed", `${ms(last.readMs)} (${(last.megabytes / (last.readMs / 1000)).toFixed(1)} MB/s; ${readRatio.toFixed(1)}× the floor's ${ms(last.floorReadMs)})`, "≤ 1.5× the floor program", readRatio <= 1.5);
for (const [label, key] of [
  ["status change → next frame", "statusMs"],
  ["comment → next frame", "commentMs"],
  ["status filter → next frame", "filterMs"],
  ["open a task → next frame", "openTaskMs"],
]) {
  row(label, ms(last[key]), "≤ 100 ms", last[key] <= 100);
}
row("Activity page", ms(last.openActivityMs), "≤ 1 s", last.openActivityMs <= 1000);
const pages = ["openListMs", "openKanbanMs", "openActivityMs", "openInboxMs", "openDashboardMs", "openSearchMs"];
const slowest = Math.max(...pages.map((k) => last[k]));
row("all pages (slowest)", ms(slowest), "≤ 1 s", slowest <= 1000);
const saveRatio = last.storeSaveMs / last.bareSaveMs;
row(
  "change → saved on disk",
  `${ms(last.storeSaveMs)} (${saveRatio.toFixed(1)}× the bare ${ms(last.bareSaveMs)}; bridge's own share ${ms(last.bridgeSaveMs)})`,
  "≤ 1.5× stringify + Node write",
  saveRatio <= 1.5,
);
const firstRatio = last.firstSaveMs / last.bareSaveMs;
row("  the first after launch, on the file read", `${ms(last.firstSaveMs)} (${firstRatio.toFixed(1)}× the bare)`, "≤ 1.5× stringify + Node write", firstRatio <= 1.5);
const held = Math.max(last.heldSaveMs, last.firstSaveHeldMs);
row("longest the page was held during a save", ms(held), "≤ 100 ms", held <= 100);
const memRatio = (last.webMb - first.webMb) / (last.megabytes - first.megabytes);
const privRatio = (last.webPrivateMb - first.webPrivateMb) / (last.megabytes - first.megabytes);
row(
  "web memory growth over the data file's",
  `${memRatio.toFixed(1)}× resident (${fmt(last.webMb - first.webMb)} MB for ${fmt(last.megabytes - first.megabytes)} MB), ${privRatio.toFixed(1)}× private`,
  "≤ 3×",
  memRatio <= 3,
);
console.log(`\nat ${last.tasks} tasks (${fmt(last.megabytes)} MB) against ${first.tasks} tasks:`);
const widths = [0, 1, 2].map((i) => Math.max(...table.map((t) => t[i].length)));
for (const t of table) console.log(`  ${t[0].padEnd(widths[0])}  ${t[1].padEnd(widths[1])}  ${t[2].padEnd(widths[2])}  ${t[3]}`);
process.exit(0);
