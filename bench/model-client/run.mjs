#!/usr/bin/env node
// node bench/model-client/run.mjs [calls]   (default 2000 per side)
// Starts the fake provider as its own process, runs the benchmark, prints the
// times and the ratio, and stops the fake.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const calls = Number(process.argv[2] ?? 2000);
const cli = fileURLToPath(new URL("../../tests/fixtures/provider/cli.mjs", import.meta.url));
const fake = spawn(process.execPath, [cli, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
try {
  const port = await new Promise((resolve, reject) => {
    createInterface({ input: fake.stdout }).once("line", resolve);
    fake.once("exit", (code) => reject(new Error(`fake provider exited with ${code}`)));
  });
  const source = fileURLToPath(new URL("./bench.ts", import.meta.url));
  const { module } = await runnerImport(source, { configFile: false, logLevel: "silent" });
  const r = await module.runModelClientBench(`http://127.0.0.1:${port}`, calls);
  const per = (ms) => `${((ms * 1000) / r.calls).toFixed(1)} µs/call`;
  console.log(`model-client: ${r.calls} sequential calls per side, half Anthropic, half chat-completions`);
  console.log(`  callModel            ${r.callModelMs.toFixed(0).padStart(6)} ms  ${per(r.callModelMs)}`);
  console.log(`  platform http.fetch  ${r.platformFetchMs.toFixed(0).padStart(6)} ms  ${per(r.platformFetchMs)}`);
  console.log(`  global fetch         ${r.globalFetchMs.toFixed(0).padStart(6)} ms  ${per(r.globalFetchMs)}`);
  const ratio = r.callModelMs / r.platformFetchMs;
  console.log(`  ratio callModel / platform fetch: ${ratio.toFixed(3)}x (goal <= 1.1x) ${ratio <= 1.1 ? "met" : "NOT met"}`);
  console.log(`  ratio callModel / global fetch:   ${(r.callModelMs / r.globalFetchMs).toFixed(3)}x`);
} finally {
  fake.kill("SIGTERM");
}
