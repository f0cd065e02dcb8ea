// The host's data paths against the floor program (floor.cpp): the same rows
// through Ormex's real window and through a bare WebKitGTK program using the
// same mechanisms, side by side in one run. Run through bench/floor/run.sh.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { runnerImport } from "vite";

import { launchFloor } from "./program.mjs";
import { loadHarness, pageBundle, startBodyServer } from "./window.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = resolve(process.argv[2] ?? "build");
const rounds = Number(process.argv[3] ?? 5);
const BIG = Number(process.env.BENCH_BIG_MB ?? 100) * 1024 * 1024;
const SMALL = 1000;
const TEXTS = 20;
const EMPTY = 2000;
const EVENTS = 1000;
const verbose = process.env.BENCH_VERBOSE === "1";
// BENCH_ROWS=download,small,... runs only those rows.
const only = process.env.BENCH_ROWS ? new Set(process.env.BENCH_ROWS.split(",")) : null;
// The write row writes back what the read row read, so it brings that row along.
const wanted = (fn) => !only || only.has(fn) || (fn === "readLarge" && only.has("writeLarge"));

// About 1 MiB of JSON text as the store writes it: indented, with quotes,
// line ends and letters beyond ASCII inside its strings.
function largeText() {
  const items = [];
  for (let i = 0; JSON.stringify(items, null, 2).length < 1024 * 1024 - 400; i++) {
    items.push({ id: `task-${i}`, title: `Prüfe "Angebot" Nr. ${i} ✓`, notes: `Zeile 1\nZeile 2\t${"x".repeat(i % 40)}`, done: i % 3 === 0 });
    if (i % 64 === 0 && JSON.stringify(items, null, 2).length > 1024 * 1024) break;
  }
  return JSON.stringify(items, null, 2);
}

const work = mkdtempSync(join(tmpdir(), "ormex-bench-floor-"));
const { launchApp } = await loadHarness(work);
const ormexPage = await pageBundle(join(here, "ormex.page.ts"), "OrmexFloorBench");
const server = await startBodyServer(BIG);
const base = server.base;

const text = largeText();
const textFile = join(work, "floor-bench.json");
writeFileSync(textFile, text);

// A company's data file as the store writes it (the store bench's generator,
// the size of bench/scale's largest: 20,000 tasks, about 93 MB), laid on disk
// for both sides to read and write back.
const large = wanted("readLarge") || wanted("writeLarge") ? await companyText(20000) : "";
const largeFile = join(work, "floor-bench-company.json");
const largeCopy = join(work, "floor-bench-company-copy.json");
if (large) writeFileSync(largeFile, large);

async function companyText(tasks) {
  const { module: generator } = await runnerImport(join(here, "../store/bench.ts"), { configFile: false, logLevel: "silent" });
  const data = generator.generateCompany(50, tasks, 10, 500, 1000, { projects: 20, schedules: 20, chats: 5, withoutSecrets: true });
  return JSON.stringify(data, null, 2);
}

const app = await launchApp();
const floor = await launchFloor(buildDir, work);
const appData = (await app.session.invoke("path.base_dir", { dir: "appData" })).ok;
if (large) writeFileSync(join(appData, "floor-bench-company.json"), large);
// Each row: its steps, what one step counts as, and the check of a result.
const rows = [
  { name: "100 MB HTTP body read by the page", unit: "s", args: [`${base}/big`], fn: "download", count: 1, expect: BIG },
  { name: "small HTTP requests from the page, each", unit: "ms", args: [`${base}/small`, SMALL], fn: "small", count: SMALL, expect: "ok" },
  { name: "a 1 MiB JSON text answer", unit: "ms", args: [TEXTS], fn: "text", count: TEXTS, expect: text.length },
  { name: "for reference: an empty answer", unit: "µs", args: [EMPTY], fn: "empty", count: EMPTY },
  { name: "for reference: an event to the page", unit: "µs", args: [EVENTS], fn: "event", count: EVENTS },
  { name: `a ${(Buffer.byteLength(large) / 1e6).toFixed(0)} MB company file read as text`, unit: "s", args: [], fn: "readLarge", count: 1, expect: large.length },
  { name: `the same written back, in pieces`, unit: "s", args: [], fn: "writeLarge", count: 1, expect: large.length },
].filter((r) => wanted(r.fn));
const samples = new Map(rows.map((r) => [r.name, { ormex: [], floor: [] }]));
try {
  await app.session.executeScript(ormexPage);
  // A 100 MB read takes longer than the harness's default script time-out.
  await app.session.command("POST", "/timeouts", { script: 600000 });
  const ormex = (fn, args) =>
    app.session.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__floorBench[arguments[0]](...arguments[1]).then(done, (e) => done({error: String(e)}));`,
      [fn, args],
    );
  await ormex("prepare", [text]);
  await floor.call("prepare", textFile, largeFile, largeCopy);
  const sides = { ormex: (fn, args) => ormex(fn, args), floor: (fn, args) => floor.call(fn, ...args) };
  const once = async (side, row) => {
    const r = await sides[side](row.fn, row.args);
    if (!r || r.error || (row.expect !== undefined && r.last !== row.expect)) {
      throw new Error(`${side}: ${row.fn} failed: ${JSON.stringify(r).slice(0, 300)}`);
    }
    return r.ms / row.count;
  };
  // One warm-up of each, then rounds taking turns row by row, the order switching every round.
  for (const row of rows) {
    await once("ormex", row);
    await once("floor", row);
  }
  for (let round = 0; round < rounds; round++) {
    for (const row of rows) {
      const order = round % 2 ? ["floor", "ormex"] : ["ormex", "floor"];
      for (const side of order) samples.get(row.name)[side].push(await once(side, row));
      if (verbose) console.log(`round ${round + 1} ${row.name}: ormex ${samples.get(row.name).ormex.at(-1).toFixed(3)} floor ${samples.get(row.name).floor.at(-1).toFixed(3)}`);
    }
  }
  // Each side's last write back holds the text, byte for byte.
  if (large) {
    for (const copy of [largeCopy, join(appData, "floor-bench-company-copy.json")]) {
      if (readFileSync(copy, "utf8") !== large) throw new Error(`${copy} does not hold the text written`);
    }
  }
} finally {
  floor.close();
  await app.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const goals = { download: 1.5, small: 1.3, text: 1.1, readLarge: 1.5, writeLarge: 1.5 };
console.log(`${"path".padEnd(42)} ${"Ormex".padStart(11)} ${"floor".padStart(11)}   ratio`);
for (const row of rows) {
  const { ormex, floor: bare } = samples.get(row.name);
  const scale = row.unit === "s" ? 1 / 1000 : row.unit === "µs" ? 1000 : 1;
  const o = median(ormex) * scale;
  const f = median(bare) * scale;
  const goal = goals[row.fn] ? ` (goal <= ${goals[row.fn]}x: ${o / f <= goals[row.fn] ? "met" : "not met"})` : "";
  const shown = (x) => `${x.toFixed(row.unit === "ms" ? 3 : row.unit === "s" ? 2 : 0)} ${row.unit}`.padStart(11);
  console.log(`${row.name.padEnd(42)} ${shown(o)} ${shown(f)}   ${(o / f).toFixed(2)}x${goal}`);
}
process.exit(0);
