// What the benchmarks that time pages in the real host's window share: page
// bundles, the end-to-end harness (WebKitWebDriver) and the loopback HTTP
// server both sides fetch from.
import { writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { build } from "vite";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

async function bundle(entry, options) {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    define: { __dirname: JSON.stringify(join(root, "tests/e2e")) },
    build: { write: false, minify: false, ...options(entry) },
  });
  const outputs = Array.isArray(result) ? result : [result];
  return outputs[0].output[0].code;
}

/** `entry` as one script for a page, its exports under the global `name`. */
export function pageBundle(entry, name) {
  return bundle(entry, (e) => ({ lib: { entry: e, formats: ["iife"], name } }));
}

/** The end-to-end harness (tests/e2e/harness.ts), built into `workDir`. */
export async function loadHarness(workDir) {
  const file = join(workDir, "harness.mjs");
  writeFileSync(
    file,
    await bundle(join(root, "tests/e2e/harness.ts"), (entry) => ({ ssr: entry, rollupOptions: { output: { format: "es" } } })),
  );
  return import(pathToFileURL(file).href);
}

/**
 * A keep-alive server on loopback: /big answers `bigBytes` bytes, anything
 * else the 2-byte "ok".
 */
export async function startBodyServer(bigBytes) {
  const big = Buffer.alloc(bigBytes, 7);
  const server = createServer((req, res) => {
    if (req.url === "/big") {
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": String(bigBytes) });
      res.end(big);
    } else {
      res.writeHead(200, { "content-type": "text/plain", "content-length": "2" });
      res.end("ok");
    }
  });
  server.keepAliveTimeout = 60000;
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}
