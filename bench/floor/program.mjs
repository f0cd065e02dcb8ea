// Starts the floor program (floor.cpp, target bench_floor) with its page
// (floor.page.ts) and runs the page's rows in it. Needs a display.
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { pageBundle } from "./window.mjs";

const here = dirname(fileURLToPath(import.meta.url));

async function freePort() {
  const probe = createServer();
  await new Promise((r) => probe.listen(0, "127.0.0.1", r));
  const { port } = probe.address();
  await new Promise((r) => probe.close(r));
  return port;
}

async function webdriver(base, method, path, body) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? undefined : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await res.json();
  if (!res.ok) throw new Error(`WebDriver ${path}: ${JSON.stringify(answer.value ?? answer)}`);
  return answer.value;
}

/**
 * The floor program, running under WebKitWebDriver as the host does in the
 * benchmarks (the page driven alike on both sides). `call(name, ...args)`
 * runs window.__floorBench[name](...args) in its page and resolves the result.
 */
export async function launchFloor(buildDir, workDir) {
  const binary = resolve(buildDir, "bench/floor/bench_floor");
  const script = join(workDir, "floor-page.js");
  writeFileSync(script, await pageBundle(join(here, "floor.page.ts"), "FloorBench"));
  const port = await freePort();
  // A process group of its own, so close() ends the driver, the program and its web processes together.
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { detached: true, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  const close = () => {
    try {
      process.kill(-driver.pid, "SIGKILL");
    } catch {
      // already gone
    }
  };
  try {
    for (let tries = 0; ; tries++) {
      try {
        if ((await fetch(`${base}/status`)).ok) break;
      } catch {
        // not listening yet
      }
      if (tries > 300) throw new Error("WebKitWebDriver did not start");
      await new Promise((r) => setTimeout(r, 50));
    }
    const { sessionId } = await webdriver(base, "POST", "/session", {
      capabilities: {
        alwaysMatch: { browserName: "Floor", "webkitgtk:browserOptions": { binary, args: ["--automation", script] } },
      },
    });
    const session = `/session/${sessionId}`;
    await webdriver(base, "POST", `${session}/timeouts`, { script: 600000 });
    for (let tries = 0; !(await webdriver(base, "POST", `${session}/execute/sync`, { script: "return !!window.__floorBench", args: [] })); tries++) {
      if (tries > 300) throw new Error("the floor page did not load");
      await new Promise((r) => setTimeout(r, 50));
    }
    return {
      async call(name, ...args) {
        const result = await webdriver(base, "POST", `${session}/execute/async`, {
          script: `const done = arguments[arguments.length - 1];
                   Promise.resolve(window.__floorBench[arguments[0]](...arguments[1])).then(done, (e) => done({error: String(e)}));`,
          args: [name, args],
        });
        if (result && typeof result === "object" && "error" in result) throw new Error(`floor ${name}: ${result.error}`);
        return result;
      },
      close,
    };
  } catch (e) {
    close();
    throw e;
  }
}
