#!/usr/bin/env node
// node bench/soak/page.mjs [rounds = 300] [employees = 5] [sample every = 25 rounds]
// The soak's work in Node, without the window (see page.ts): prints the heap
// after a full collection beside the company data's size, and the heap's
// growth per MB of data from a linear fit after the first sample.
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

import { slope } from "./fit.mjs";

if (typeof globalThis.gc !== "function") {
  const again = spawn(process.execPath, ["--expose-gc", ...process.argv.slice(1)], { stdio: "inherit" });
  again.on("exit", (code) => process.exit(code ?? 1));
} else {
  const rounds = Number(process.argv[2] ?? 300);
  const employees = Number(process.argv[3] ?? 5);
  const every = Number(process.argv[4] ?? 25);
  const source = fileURLToPath(new URL("./page.ts", import.meta.url));
  const { module } = await runnerImport(source, { configFile: false, logLevel: "silent" });
  console.log(`soak (page side, Node): ${rounds} rounds, ${employees} employees and a reviewer`);
  console.log("round\ttasks\tdone\trequests\tdata MB\theap MB");
  const { samples, copyMB, emptyMB, startMB, released } = await module.runPageSoak(rounds, employees, every, (s) =>
    console.log([s.round, s.tasks, s.done, s.requests, s.dataMB.toFixed(2), s.heapMB.toFixed(1)].join("\t")),
  );
  const ratio = slope(samples.slice(1).map((s) => ({ x: s.dataMB, y: s.heapMB })));
  console.log(`heap growth per MB of data: ${Number.isFinite(ratio) ? ratio.toFixed(2) : "n/a"} MB (the store holds the data as objects, a few times its JSON size)`);
  const last = samples.at(-1);
  console.log(`heap at the end ${last.heapMB.toFixed(1)} MB; with the data replaced by a copy of it ${copyMB.toFixed(1)} MB; ` +
    `with an empty company ${emptyMB.toFixed(1)} MB (before the work ${startMB.toFixed(1)} MB)`);
  console.log(`the replaced data was ${released ? "released" : "NOT released: something still holds old states"}`);
}
