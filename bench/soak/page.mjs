#!/usr/bin/env node
// node bench/soak/page.mjs [rounds = 300] [employees = 5] [sample every = 25] [--views] [--snapshots folder]
// The soak's work in Node, without the window (see page.ts): prints the heap
// after a full collection beside the company data's size, and the heap's
// growth per MB of data from a linear fit after the first sample. --views
// shows the window's views in jsdom as the work goes on; --snapshots writes a
// heap snapshot at the idle start, at the end and with the company emptied,
// and prints the constructors whose objects grew the most from the start to
// each of the others: the second shows what the page keeps beyond the data.
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { writeHeapSnapshot } from "node:v8";
import { runnerImport } from "vite";

import { slope } from "./fit.mjs";
import { compareSnapshots } from "./snapshots.mjs";

if (typeof globalThis.gc !== "function") {
  const again = spawn(process.execPath, ["--expose-gc", ...process.argv.slice(1)], { stdio: "inherit" });
  again.on("exit", (code) => process.exit(code ?? 1));
} else {
  const flag = (name) => process.argv.includes(name);
  const valueOf = (name) => (flag(name) ? process.argv[process.argv.indexOf(name) + 1] : undefined);
  const positional = process.argv.slice(2).filter((a, i, all) => !a.startsWith("--") && all[i - 1] !== "--snapshots");
  const rounds = Number(positional[0] ?? 300);
  const employees = Number(positional[1] ?? 5);
  const every = Number(positional[2] ?? 25);
  const views = flag("--views");
  const snapshots = valueOf("--snapshots");
  if (views) {
    // The page's globals, before React is loaded.
    const { JSDOM } = await import("jsdom");
    const dom = new JSDOM("<!doctype html><html><body></body></html>", { url: "http://localhost/", pretendToBeVisual: true });
    // Node's own event classes give way to the document's (elements accept only theirs).
    const documentOwn = new Set(["Event", "EventTarget", "CustomEvent"]);
    for (const key of Object.getOwnPropertyNames(dom.window)) {
      if (!(key in globalThis) || documentOwn.has(key)) Object.defineProperty(globalThis, key, { configurable: true, get: () => dom.window[key] });
    }
  }
  const files = {};
  const onIdle = snapshots
    ? (when) => {
        mkdirSync(snapshots, { recursive: true });
        globalThis.gc();
        files[when] = writeHeapSnapshot(join(snapshots, `${when}.heapsnapshot`));
      }
    : undefined;
  const source = fileURLToPath(new URL("./page.ts", import.meta.url));
  // Style sheets mean nothing to jsdom here.
  const noStyles = {
    name: "soak-no-styles",
    enforce: "pre",
    resolveId: (id) => (id.endsWith(".css") ? "\0soak-no-style" : null),
    load: (id) => (id === "\0soak-no-style" ? "export default '';" : null),
  };
  const { module } = await runnerImport(source, { configFile: false, logLevel: "silent", plugins: [noStyles] });
  console.log(`soak (page side, Node${views ? ", views in jsdom" : ""}): ${rounds} rounds, ${employees} employees and a reviewer`);
  console.log("round\ttasks\tdone\trequests\tdata MB\theap MB\telements");
  const { samples, copyMB, emptyMB, startMB, released } = await module.runPageSoak(
    rounds,
    employees,
    every,
    (s) => console.log([s.round, s.tasks, s.done, s.requests, s.dataMB.toFixed(2), s.heapMB.toFixed(1), s.elements].join("\t")),
    { views, onIdle },
  );
  const ratio = slope(samples.slice(1).map((s) => ({ x: s.dataMB, y: s.heapMB })));
  console.log(`heap growth per MB of data: ${Number.isFinite(ratio) ? ratio.toFixed(2) : "n/a"} MB (the store holds the data as objects, a few times its JSON size)`);
  const last = samples.at(-1);
  console.log(`heap at the end ${last.heapMB.toFixed(1)} MB; with the data replaced by a copy of it ${copyMB.toFixed(1)} MB; ` +
    `with an empty company ${emptyMB.toFixed(1)} MB (before the work ${startMB.toFixed(1)} MB)`);
  console.log(`the replaced data was ${released ? "released" : "NOT released: something still holds old states"}`);
  if (snapshots) {
    console.log("\nobjects that grew most between the idle start and the end, by constructor (count, self size):");
    const print = (rows) => {
      for (const row of rows) console.log(`  ${row.name.slice(0, 60).padEnd(60)} +${String(row.count).padStart(8)}  +${(row.size / 1024).toFixed(0).padStart(8)} kB`);
    };
    print(compareSnapshots(files.start, files.end, 25));
    console.log("\nand between the idle start and the company emptied after the work (what is kept beyond the data):");
    print(compareSnapshots(files.start, files.empty, 25));
  }
  process.exit(0); // jsdom's window keeps timers of its own
}
