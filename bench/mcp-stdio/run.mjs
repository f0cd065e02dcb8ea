#!/usr/bin/env node
// mcp-stdio benchmark, (a) against (b): sequential tools/call echo requests
// to the reference MCP server, through the host's mcp_stdio_request called
// from C++ and through the official SDK's stdio client in Node. Both servers
// run side by side; the variants take turns round by round after a warm-up.
//
//   node bench/mcp-stdio/run.mjs [build folder] [calls per round] [rounds]
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { resolve } from "node:path";

import { connectSdk, sdkRound } from "./sdk.mjs";

const root = resolve(import.meta.dirname, "../..");
const buildDir = resolve(process.argv[2] ?? "build");
const calls = Number(process.argv[3] ?? 10000);
const rounds = Number(process.argv[4] ?? 3);
const server = resolve(root, "node_modules/.bin/mcp-server-everything");

const host = spawn(resolve(buildDir, "bench/mcp-stdio/bench_mcp_stdio"), [server, String(calls), String(3 * (rounds + 1))], {
  stdio: ["pipe", "pipe", "inherit"],
});
const lines = createInterface({ input: host.stdout })[Symbol.asyncIterator]();
async function cppRound(variant) {
  host.stdin.write(variant + "\n");
  const { value, done } = await lines.next();
  if (done) throw new Error("the host benchmark ended early");
  return JSON.parse(value).us_per_call;
}

const client = await connectSdk(server);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Warm-up of every variant (JIT of the servers and of the client).
await cppRound("host");
await cppRound("chain");
await cppRound("bare");
await sdkRound(client, calls);

const a = [], chained = [], b = [], floor = [];
const variants = [
  async () => a.push(await cppRound("host")),
  async () => b.push(await sdkRound(client, calls)),
  async () => chained.push(await cppRound("chain")),
  async () => floor.push(await cppRound("bare")),
];
for (let r = 0; r < rounds; r++) {
  for (let k = 0; k < variants.length; k++) await variants[(r + k) % variants.length]();
  console.log(
    `round ${r + 1}: host ${a.at(-1).toFixed(1)}, chained ${chained.at(-1).toFixed(1)}, SDK ${b.at(-1).toFixed(1)}, bare ${floor.at(-1).toFixed(1)} µs/call`,
  );
}
await client.close();
host.stdin.end();

const ma = median(a), mc = median(chained), mb = median(b), mf = median(floor);
console.log(`(a) mcp_stdio_request from C++, caller waiting: ${ma.toFixed(1)} µs/call (median of ${rounds} rounds of ${calls})`);
console.log(`    the same, next request sent from the Reply: ${mc.toFixed(1)} µs/call`);
console.log(`(b) SDK stdio client in Node:                   ${mb.toFixed(1)} µs/call`);
console.log(`    bare blocking client (C++):                  ${mf.toFixed(1)} µs/call: the server's own share of a call`);
console.log(`ratio (a)/(b) = ${(ma / mb).toFixed(2)}  (goal ≤ 0.50); sent from the Reply: ${(mc / mb).toFixed(2)}`);
console.log(`ratio (a)/bare client = ${(ma / mf).toFixed(2)}  (the floor of a write-and-read client; goal ≤ 1.10)`);
console.log(`client overhead over the bare client: host ${(ma - mf).toFixed(1)} µs (from the Reply ${(mc - mf).toFixed(1)} µs), SDK ${(mb - mf).toFixed(1)} µs`);
