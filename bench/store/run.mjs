#!/usr/bin/env node
// node bench/store/run.mjs [rounds]   (default 5 measured rounds per side)
// Loads, normalises and saves a large generated company through the store,
// side by side with bare JSON.parse / JSON.stringify(…, 2) and the same file
// writes, and counts the records one task status change re-creates.
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const rounds = Number(process.argv[2] ?? 5);
const source = fileURLToPath(new URL("./bench.ts", import.meta.url));
const { module } = await runnerImport(source, { configFile: false, logLevel: "silent" });
const r = await module.runStoreBench(rounds);
const ms = (x) => `${x.toFixed(0).padStart(6)} ms`;
const x = (a, b) => `${(a / b).toFixed(2)}x`;

console.log(`store: a company file of ${r.megabytes.toFixed(1)} MB, median of ${r.rounds} rounds per side`);
let met = true;
for (const [label, t] of [["files on disk", r.onDisk], ["files in memory (the store's own work)", r.inMemory]]) {
  const ratio = (t.storeLoadMs + t.storeSaveMs) / (t.bareLoadMs + t.bareSaveMs);
  console.log(`  ${label}`);
  console.log(`    load + normalise  store ${ms(t.storeLoadMs)}   bare read + JSON.parse ${ms(t.bareLoadMs)}   ${x(t.storeLoadMs, t.bareLoadMs)}`);
  console.log(`    one save          store ${ms(t.storeSaveMs)}   bare JSON.stringify + write ${ms(t.bareSaveMs)}   ${x(t.storeSaveMs, t.bareSaveMs)}`);
  console.log(`    ratio load + save: ${ratio.toFixed(2)}x (goal <= 1.5x) ${ratio <= 1.5 ? "met" : "NOT met"}`);
  if (process.env.BENCH_VERBOSE) console.log(t.samples);
  met &&= ratio <= 1.5;
}
const identityMet = r.tasksRecreated === 1 && r.commentListsRecreated + r.employeesRecreated + r.chatsRecreated === 0;
console.log(
  `  one status change re-created ${r.tasksRecreated} of ${r.tasks} tasks, ${r.commentListsRecreated} comment lists, ` +
    `${r.employeesRecreated} employees, ${r.chatsRecreated} chats (goal: 1, 0, 0, 0) ${identityMet ? "met" : "NOT met"}`,
);
