// The platform contract in the real window: the same cases as the Node
// implementation's, run by the WebKit implementation over the real host.
import { existsSync, mkdirSync, readFileSync, symlinkSync, utimesSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";

import { build } from "vite";

import { APP_IDENTIFIER } from "../../app/platform/constants";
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

  // Files planted beside the running host, as a hostile program or a damaged
  // disk would leave them; the page then calls the file service on them.
  describe("hostile files in the application folders", () => {
    const folder = (xdg: string) => join(app.env[xdg]!, APP_IDENTIFIER);
    const call = (cmd: string, args: Record<string, unknown>) => app.session.invoke(cmd, args);

    it("a data file replaced by a link into the home folder is not written through", async () => {
      const company = join(folder("XDG_DATA_HOME"), "Ormex/companies/hostile");
      const bashrc = join(app.env.HOME!, ".bashrc");
      writeFileSync(bashrc, "owner's");
      mkdirSync(company, { recursive: true });
      symlinkSync(bashrc, join(company, "ormex-data.json"));
      const r = await call("fs.write_text", { path: "Ormex/companies/hostile/ormex-data.json", baseDir: "appData", text: "{}" });
      expect(r.err).toMatch(/^Not allowed: fs\.write_text does not write through the symbolic link .*; nothing was written\.$/);
      const through = await call("fs.write_text", { path: "Ormex/companies/x/../hostile/ormex-data.json", baseDir: "appData", text: "{}" });
      expect(through.err).toMatch(/^Not allowed: /);
      expect(readFileSync(bashrc, "utf8")).toBe("owner's");
    });

    it("a link reached after .. past a missing folder is resolved, and what it leads to refused", async () => {
      const outside = join(app.env.HOME!, "outside");
      mkdirSync(outside, { recursive: true });
      writeFileSync(join(outside, "secret.txt"), "outside");
      symlinkSync(outside, join(folder("XDG_DATA_HOME"), "out"));
      for (const [cmd, args] of [
        ["fs.read_text", { path: "missing/../out/secret.txt", baseDir: "appData" }],
        ["fs.remove", { path: "missing/../out/secret.txt", baseDir: "appData" }],
        ["fs.write_text", { path: "missing/../out/new.txt", baseDir: "appData", text: "x" }],
      ] as const) {
        expect((await call(cmd, args)).err, cmd).toMatch(/^Not allowed: /);
      }
      expect(readFileSync(join(outside, "secret.txt"), "utf8")).toBe("outside");
      expect(existsSync(join(outside, "new.txt"))).toBe(false);
    });

    it("a recursive removal of an application folder holding a denied entry removes nothing", async () => {
      // The web view's own data: on Linux the local data folder is the data folder.
      const local = folder("XDG_DATA_HOME");
      const webData = join(local, "EBWebView");
      mkdirSync(webData, { recursive: true });
      writeFileSync(join(local, "kept.json"), "{}");
      const r = await call("fs.remove", { path: "", baseDir: "appLocalData", recursive: true });
      expect(r.err).toBe(`Not allowed: fs.remove may not reach "${webData}" inside "${local}"; nothing was removed.`);
      expect(existsSync(webData)).toBe(true);
      expect(existsSync(join(local, "kept.json"))).toBe(true);
    });

    it("a temporary file a killed writer left goes when the folder is next written", async () => {
      const data = folder("XDG_DATA_HOME");
      const leftover = join(data, ".hostile.json.a1b2c3d4e5.tmp");
      writeFileSync(leftover, "half");
      const old = new Date(Date.now() - 120_000);
      utimesSync(leftover, old, old);
      expect((await call("fs.write_text", { path: "hostile.json", baseDir: "appData", text: "{}" })).err).toBeUndefined();
      expect(existsSync(leftover)).toBe(false);
    });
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
