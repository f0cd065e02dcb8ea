// mcp-stdio benchmark, (c) against (b): the same sequential tools/call echo
// requests, sent from the page through the bridge (page → host → server and
// back), side by side with the SDK's stdio client in Node, taking turns round
// by round after a warm-up. Run by page.sh under Xvfb.
import { it } from "vitest";
import { join } from "node:path";

import { launchApp, repoRoot } from "../../tests/e2e/harness";
// @ts-expect-error: a plain ES module of this folder
import { connectSdk, sdkRound } from "./sdk.mjs";

const calls = Number(process.env.BENCH_CALLS ?? 10000);
const rounds = Number(process.env.BENCH_ROUNDS ?? 3);
const server = join(repoRoot, "node_modules/.bin/mcp-server-everything");
const key = "bench:page";

// One chunk of the round in the page; returns the microseconds it took,
// measured in the page. Long scripts are cut into chunks because the driver
// gives up on a single script that runs for minutes.
const PAGE_CHUNK = `
  const [key, from, count, done] = arguments;
  const post = (cmd, args) => window.webkit.messageHandlers.ormex.postMessage({cmd, args});
  (async () => {
    const start = performance.now();
    for (let i = from; i < from + count; i++) {
      await post("mcp_stdio_request", {key, method: "tools/call",
        params: {name: "echo", arguments: {message: "hello " + i}}, timeoutSecs: 60});
    }
    done((performance.now() - start) * 1000);
  })().catch((e) => done("failed: " + (e && e.message)));`;

// The bridge's own round trip: a command that the host answers at once.
const PAGE_QUICK = `
  const [count, done] = arguments;
  const post = (cmd, args) => window.webkit.messageHandlers.ormex.postMessage({cmd, args});
  (async () => {
    const start = performance.now();
    for (let i = 0; i < count; i++) await post("machine_id", {});
    done((performance.now() - start) * 1000 / count);
  })().catch((e) => done("failed: " + (e && e.message)));`;
const CHUNK = 500;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

it("mcp-stdio from the page", async () => {
  const app = await launchApp();
  const client = await connectSdk(server);
  try {
    const s = app.session;
    await s.command("POST", "/timeouts", { script: 30 * 60 * 1000 });
    const started = await s.invoke("mcp_stdio_start", { key, command: server, args: ["stdio"], env: {} });
    if (started.err !== undefined) throw new Error(started.err);
    await s.invoke("mcp_stdio_request", {
      key,
      method: "initialize",
      params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "bench", version: "1" } },
      timeoutSecs: 60,
    });
    await s.invoke("mcp_stdio_notify", { key, method: "notifications/initialized" });

    const pageRound = async () => {
      let us = 0;
      for (let from = 0; from < calls; from += CHUNK) {
        const r = await s.executeAsyncScript<number | string>(PAGE_CHUNK, [key, from, Math.min(CHUNK, calls - from)]);
        if (typeof r !== "number") throw new Error(String(r));
        us += r;
      }
      return us / calls;
    };
    await pageRound();
    await sdkRound(client, calls);
    const c: number[] = [], b: number[] = [];
    for (let r = 0; r < rounds; r++) {
      if (r % 2 === 0) {
        c.push(await pageRound());
        b.push(await sdkRound(client, calls));
      } else {
        b.push(await sdkRound(client, calls));
        c.push(await pageRound());
      }
      console.log(`round ${r + 1}: page ${c.at(-1)!.toFixed(1)} µs/call, SDK ${b.at(-1)!.toFixed(1)} µs/call`);
    }
    const quick = await s.executeAsyncScript<number | string>(PAGE_QUICK, [Math.min(calls, 2000)]);
    await s.invoke("mcp_stdio_stop", { key });
    const mc = median(c), mb = median(b);
    console.log(`(c) mcp_stdio_request from the page: ${mc.toFixed(1)} µs/call (median of ${rounds} rounds of ${calls})`);
    console.log(`(b) SDK stdio client in Node:       ${mb.toFixed(1)} µs/call`);
    console.log(`ratio (c)/(b) = ${(mc / mb).toFixed(2)}  (goal ≤ 1.00)`);
    console.log(`for reference, the bridge's own round trip (machine_id from the page): ${Number(quick).toFixed(1)} µs`);
  } finally {
    await client.close();
    await app.close();
  }
}, 60 * 60 * 1000);
