// The platform contract in the real window: the same cases as the Node
// implementation's, run by the WebKit implementation over the real host.
import { createServer } from "node:net";
import { join } from "node:path";

import { build } from "vite";

import { contractCases } from "../../app/platform/contract/cases";
import { startContractServer, type ContractServer } from "../../app/platform/contract/server";
import { launchApp, repoRoot, type App } from "./harness";

async function pageBundle(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      lib: { entry: join(repoRoot, "tests/e2e/platformContract.page.ts"), formats: ["iife"], name: "OrmexContract" },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  for (const out of outputs) {
    if ("output" in out) return out.output[0].code;
  }
  throw new Error("the contract bundle was not built");
}

async function closedPort(): Promise<number> {
  const probe = createServer();
  await new Promise<void>((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const port = (probe.address() as { port: number }).port;
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

describe("platform contract (WebKit implementation in the real host)", () => {
  let app: App;
  let server: ContractServer;
  let port: number;

  beforeAll(async () => {
    const code = await pageBundle();
    server = await startContractServer();
    port = await closedPort();
    app = await launchApp();
    await app.session.executeScript(code);
  });

  afterAll(async () => {
    await app?.close();
    await server?.close();
  });

  it.each(contractCases.map((c) => [c.name] as const))("%s", async (name) => {
    const result = await app.session.executeAsyncScript<{ ok: boolean; message?: string }>(
      `const done = arguments[arguments.length - 1];
       window.__ormexContract.run(arguments[0], arguments[1], arguments[2]).then(done, (e) => done({ok: false, message: String(e)}));`,
      [name, server.url, port],
    );
    expect(result.message ?? "").toBe("");
    expect(result.ok).toBe(true);
  });
});
