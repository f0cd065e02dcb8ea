#!/usr/bin/env node
// node bench/startup/run.mjs <build folder> [runs per side]   (run it through run.sh)
// Time from launch to the page's first script, and resident memory of the
// process and all its web processes after load: Ormex side by side with a bare
// WebKitGTK window, the two taking turns, order switching every round, after
// one warm-up launch of each. Medians and the ratios Ormex / bare are printed.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { descendants, memoryKb } from "../proc.mjs";

const buildDir = process.argv[2] ?? "build";
const runs = Number(process.argv[3] ?? 9);
const SETTLE_MS = 2000;
const sides = {
  ormex: join(buildDir, "host/ormex"),
  bare: join(buildDir, "bench/startup/bench_bare_window"),
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Resident and proportional memory (kB) of `root` and every process below it. */
function treeMemoryKb(root) {
  let rss = 0;
  let pss = 0;
  const names = [];
  for (const p of [{ pid: root, name: readFileSync(`/proc/${root}/comm`, "utf8").trim() }, ...descendants(root)]) {
    const m = memoryKb(p.pid);
    rss += m.rss || 0;
    pss += m.pss || 0;
    names.push(p.name);
  }
  return { rss, pss, names };
}

async function launch(binary) {
  const root = mkdtempSync(join(tmpdir(), "ormex-bench-"));
  const env = { ...process.env, HOME: join(root, "home"), ORMEX_STARTUP_PROBE: "1" };
  for (const [key, name] of [["XDG_DATA_HOME", "data"], ["XDG_CONFIG_HOME", "config"], ["XDG_CACHE_HOME", "cache"], ["XDG_RUNTIME_DIR", "run"], ["HOME", "home"]]) {
    mkdirSync(join(root, name), { mode: 0o700, recursive: true });
    env[key] = join(root, name);
  }
  const startedNs = process.hrtime.bigint(); // CLOCK_MONOTONIC, as the probe's clock
  const child = spawn(binary, [], { env, detached: true, stdio: ["ignore", "pipe", "ignore"] });
  try {
    return await measure(binary, child, startedNs);
  } finally {
    child.removeAllListeners("exit");
    const ended = child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise((r) => child.once("exit", r));
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {}
    await Promise.race([ended, sleep(3000)]);
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {}
    rmSync(root, { recursive: true, force: true });
  }
}

async function measure(binary, child, startedNs) {
  let out = "";
  const firstScriptUs = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${binary}: no first script within 30 s`)), 30000);
    child.stdout.on("data", (d) => {
      out += d.toString();
      const m = /ormex-probe first-script (\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(BigInt(m[1]));
      }
    });
    child.once("error", (e) => reject(new Error(`${binary}: ${e.message}`)));
    child.once("exit", (code) => reject(new Error(`${binary} ended (${code}) before its first script`)));
  });
  const ms = Number(firstScriptUs * 1000n - startedNs) / 1e6;
  await sleep(SETTLE_MS);
  return { ms, ...treeMemoryKb(child.pid) };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const samples = { ormex: [], bare: [] };
await launch(sides.bare); // warm-up: file caches, fontconfig
await launch(sides.ormex);
for (let i = 0; i < runs; i++) {
  const order = i % 2 ? ["bare", "ormex"] : ["ormex", "bare"];
  for (const side of order) samples[side].push(await launch(sides[side]));
}

const report = (side) => ({
  ms: median(samples[side].map((s) => s.ms)),
  rssMb: median(samples[side].map((s) => s.rss)) / 1024,
  pssMb: median(samples[side].map((s) => s.pss)) / 1024,
  processes: samples[side][0].names.join(", "),
});
const o = report("ormex");
const b = report("bare");
const line = (label, r) =>
  `  ${label.padEnd(6)} first script ${r.ms.toFixed(0).padStart(5)} ms   resident ${r.rssMb.toFixed(0).padStart(4)} MB (proportional ${r.pssMb.toFixed(0)} MB)   [${r.processes}]`;
console.log(`startup: median of ${runs} launches per side, memory ${SETTLE_MS / 1000} s after the first script`);
console.log(line("ormex", o));
console.log(line("bare", b));
const timeRatio = o.ms / b.ms;
const memRatio = o.rssMb / b.rssMb;
console.log(`  time ratio   ${timeRatio.toFixed(2)}x (goal <= 1.15x) ${timeRatio <= 1.15 ? "met" : "NOT met"}`);
console.log(`  memory ratio ${memRatio.toFixed(2)}x resident (goal <= 1.2x) ${memRatio <= 1.2 ? "met" : "NOT met"}; proportional ${(o.pssMb / b.pssMb).toFixed(2)}x`);
if (process.env.BENCH_VERBOSE) console.log(JSON.stringify(samples, null, 1));
