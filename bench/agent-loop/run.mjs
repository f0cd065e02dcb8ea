#!/usr/bin/env node
// node --expose-gc bench/agent-loop/run.mjs [timed turns] [memory turns]
// Starts the fake provider as its own process, runs the benchmark, prints the
// time per iteration of the agent loop and of the raw HTTP round trips of the
// same requests, their ratio, and the heap before and after the memory turns.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

if (typeof globalThis.gc !== "function") {
  // The heap figures need a full collection before each reading.
  const again = spawn(process.execPath, ["--expose-gc", ...process.argv.slice(1)], { stdio: "inherit" });
  again.on("exit", (code) => process.exit(code ?? 1));
} else {
  const turns = Number(process.argv[2] ?? 10);
  const memoryTurns = Number(process.argv[3] ?? 50);
  const cli = fileURLToPath(new URL("../../tests/fixtures/provider/cli.mjs", import.meta.url));
  const fake = spawn(process.execPath, [cli, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  try {
    const port = await new Promise((resolve, reject) => {
      createInterface({ input: fake.stdout }).once("line", resolve);
      fake.once("exit", (code) => reject(new Error(`fake provider exited with ${code}`)));
    });
    const source = fileURLToPath(new URL("./bench.ts", import.meta.url));
    const { module } = await runnerImport(source, { configFile: false, logLevel: "silent" });
    const r = await module.runAgentLoopBench(`http://127.0.0.1:${port}`, turns, memoryTurns);
    const per = (ms) => `${((ms * 1000) / r.iterations).toFixed(1)} µs/iteration`;
    console.log(`agent-loop: ${r.turns} task turns of 200 iterations (one tool call per reply), ${r.iterations} iterations per side`);
    console.log(`  agent turn              ${r.turnMs.toFixed(0).padStart(6)} ms  ${per(r.turnMs)}`);
    console.log(`  raw HTTP, same requests ${r.rawMs.toFixed(0).padStart(6)} ms  ${per(r.rawMs)}`);
    const ratio = r.turnMs / r.rawMs;
    console.log(`  ratio turn / raw: ${ratio.toFixed(3)}x (goal <= 1.5x) ${ratio <= 1.5 ? "met" : "NOT met"}`);
    const growth = (r.heapAfterMB / r.heapBeforeMB - 1) * 100;
    console.log(
      `  heap after ${r.memoryIterations} more iterations: ${r.heapBeforeMB.toFixed(1)} MB -> ${r.heapAfterMB.toFixed(1)} MB ` +
        `(${growth >= 0 ? "+" : ""}${growth.toFixed(1)} %, goal <= +10 %) ${growth <= 10 ? "met" : "NOT met"}`,
    );
  } finally {
    fake.kill("SIGTERM");
  }
}
