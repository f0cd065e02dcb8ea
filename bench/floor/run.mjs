// The host's data paths against the floor program (floor.cpp): the same rows
// through Ormex's real window and through a bare WebKitGTK program using the
// same mechanisms, side by side in one run. Run through bench/floor/run.sh.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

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

const app = await launchApp();
const floor = await launchFloor(buildDir, work);
// Each row: its steps, what one step counts as, and the check of a result.
const rows = [
  { name: "100 MB HTTP body read by the page", unit: "s", args: [`${base}/big`], fn: "download", count: 1, expect: BIG },
  { name: "small HTTP requests from the page, each", unit: "ms", args: [`${base}/small`, SMALL], fn: "small", count: SMALL, expect: "ok" },
  { name: "a 1 MiB JSON text answer", unit: "ms", args: [TEXTS], fn: "text", count: TEXTS, expect: text.length },
  { name: "for reference: an empty answer", unit: "µs", args: [EMPTY], fn: "empty", count: EMPTY },
  { name: "for reference: an event to the page", unit: "µs", args: [EVENTS], fn: "event", count: EVENTS },
];
// BENCH_ROWS=download,small,... runs only those rows.
if (process.env.BENCH_ROWS) {
  const only = new Set(process.env.BENCH_ROWS.split(","));
  rows.splice(0, rows.length, ...rows.filter((r) => only.has(r.fn)));
}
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
  await floor.call("prepare", textFile);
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
} finally {
  floor.close();
  await app.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const goals = { "100 MB HTTP body read by the page": 1.5, "small HTTP requests from the page, each": 1.3, "a 1 MiB JSON text answer": 1.1 };
console.log(`${"path".padEnd(42)} ${"Ormex".padStart(11)} ${"floor".padStart(11)}   ratio`);
for (const row of rows) {
  const { ormex, floor: bare } = samples.get(row.name);
  const scale = row.unit === "s" ? 1 / 1000 : row.unit === "µs" ? 1000 : 1;
  const o = median(ormex) * scale;
  const f = median(bare) * scale;
  const goal = goals[row.name] ? ` (goal <= ${goals[row.name]}x)` : "";
  const shown = (x) => `${x.toFixed(row.unit === "ms" ? 3 : row.unit === "s" ? 2 : 0)} ${row.unit}`.padStart(11);
  console.log(`${row.name.padEnd(42)} ${shown(o)} ${shown(f)}   ${(o / f).toFixed(2)}x${goal}`);
}
process.exit(0);
