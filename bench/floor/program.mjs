// Starts the floor program (floor.cpp, target bench_floor) with its page
// (floor.page.ts) and runs the page's rows in it. Needs a display.
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join, dirname, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

import { build } from "vite";

const here = dirname(fileURLToPath(import.meta.url));

async function pageBundle() {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    build: { write: false, minify: false, lib: { entry: join(here, "floor.page.ts"), formats: ["iife"], name: "FloorBench" } },
  });
  const outputs = Array.isArray(result) ? result : [result];
  return outputs[0].output[0].code;
}

/**
 * The floor program, running. `call(name, ...args)` runs
 * window.__floorBench[name](...args) in its page and resolves the result.
 */
export async function launchFloor(buildDir, workDir) {
  const binary = resolve(buildDir, "bench/floor/bench_floor");
  const script = join(workDir, "floor-page.js");
  writeFileSync(script, await pageBundle());
  const child = spawn(binary, [script], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  let failed = null;
  lines.on("line", (line) => waiting.shift()?.resolve(JSON.parse(line)));
  child.once("exit", (code) => {
    failed = new Error(`bench_floor ended (${code})`);
    for (const w of waiting.splice(0)) w.reject(failed);
  });
  const next = () =>
    new Promise((resolveLine, reject) => (failed ? reject(failed) : waiting.push({ resolve: resolveLine, reject })));
  const ready = await next();
  if (!ready?.ready) throw new Error(`bench_floor did not start: ${JSON.stringify(ready)}`);
  return {
    async call(name, ...args) {
      const answer = next();
      child.stdin.write(`return await window.__floorBench[${JSON.stringify(name)}](...${JSON.stringify(args)});\n`);
      const result = await answer;
      if (result && typeof result === "object" && "error" in result && Object.keys(result).length === 1) {
        throw new Error(`floor ${name}: ${result.error}`);
      }
      return result;
    },
    close() {
      child.stdin.end();
      child.kill();
    },
  };
}
