// The host commands called from the page through the bridge: a shell command
// and a local MCP server round trip, with the reference server from npm and
// the scripted fixture server.
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it, expect, beforeAll, afterAll } from "vitest";
import { launchApp, repoRoot, sleep, type App } from "./harness";

const everything = join(repoRoot, "node_modules/.bin/mcp-server-everything");
const fixture = join(repoRoot, "tests/fixtures/mcp/scripted-server.mjs");

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  // An unreaped child of a parent that is gone counts as ended.
  try {
    return !/\) Z /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

async function gone(pid: number, timeoutMs = 10000): Promise<boolean> {
  const deadline = Date.now() + timeoutMs;
  while (alive(pid)) {
    if (Date.now() > deadline) return false;
    await sleep(50);
  }
  return true;
}

describe("host commands from the page", () => {
  let app: App;
  let dir: string;
  // Servers that must not outlive the test, whatever happens to the host.
  const leftovers: number[] = [];
  beforeAll(async () => {
    app = await launchApp();
    dir = mkdtempSync(join(tmpdir(), "ormex-e2e-commands-"));
  });
  afterAll(async () => {
    await app?.close();
    for (const pid of leftovers) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // gone already
      }
    }
    rmSync(dir, { recursive: true, force: true });
  });

  it("runs a shell command in a folder with extra variables", async () => {
    const r = await app.session.invoke("run_shell", {
      command: 'echo "$ORMEX_E2E" > out.txt; cat out.txt; echo oops >&2',
      cwd: dir,
      extraEnv: [["ORMEX_E2E", "grüße"]],
    });
    expect(r).toEqual({ ok: "grüße\n\noops\n" });
    expect(readFileSync(join(dir, "out.txt"), "utf8")).toBe("grüße\n");
    expect(await app.session.invoke("run_shell", { command: "exit 3", cwd: dir, extraEnv: [] })).toEqual({
      ok: "(command finished, exit 3)",
    });
  });

  it("talks MCP to the reference server through the mcp_stdio commands", async () => {
    const key = "e2e-company:everything";
    const s = app.session;
    expect(await s.invoke("mcp_stdio_running", { key })).toEqual({ ok: false });
    expect(await s.invoke("mcp_stdio_start", { key, command: everything, args: ["stdio"], env: {}, cwd: join(dir, "ws") })).toEqual({ ok: null });
    expect(existsSync(join(dir, "ws"))).toBe(true);
    expect(await s.invoke("mcp_stdio_running", { key })).toEqual({ ok: true });

    const init = await s.invoke<{ serverInfo: unknown }>("mcp_stdio_request", {
      key,
      method: "initialize",
      params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "e2e", version: "1" } },
      timeoutSecs: 180,
    });
    expect(init.ok?.serverInfo).toBeTruthy();
    expect(await s.invoke("mcp_stdio_notify", { key, method: "notifications/initialized" })).toEqual({ ok: null });

    const echoed = await s.invoke<{ content: Array<{ text: string }> }>("mcp_stdio_request", {
      key,
      method: "tools/call",
      params: { name: "echo", arguments: { message: "from the page" } },
      timeoutSecs: 120,
    });
    expect(echoed.ok?.content[0].text).toBe("Echo: from the page");

    const refused = await s.invoke("mcp_stdio_request", { key, method: "no/such/method", params: null, timeoutSecs: 120 });
    expect(refused.err).toMatch(/^rpc:-32601:/);

    expect(await s.invoke("mcp_stdio_stop", { key })).toEqual({ ok: null });
    expect(await s.invoke("mcp_stdio_running", { key })).toEqual({ ok: false });
    expect(await s.invoke("mcp_stdio_request", { key, method: "tools/list", timeoutSecs: 5 })).toEqual({
      err: "The local server isn't running.",
    });
  });

  it("reports a server that stops with the end of its error output", async () => {
    const key = "e2e-company:scripted";
    const s = app.session;
    expect(await s.invoke("mcp_stdio_start", { key, command: "node", args: [fixture], env: {}, cwd: null })).toEqual({ ok: null });
    const r = await s.invoke("mcp_stdio_request", {
      key,
      method: "fixture/do",
      params: { steps: [{ err: "missing API key\n" }, { sleepMs: 20 }, { exit: 1 }] },
      timeoutSecs: 30,
    });
    expect(r).toEqual({ err: "The local server stopped: missing API key" });
    expect(await s.invoke("mcp_stdio_running", { key })).toEqual({ ok: false });
    expect(await s.invoke("mcp_stdio_stop", { key })).toEqual({ ok: null });
  });

  it("answers the small commands and a sign-in callback", async () => {
    const s = app.session;
    expect(typeof (await s.invoke("machine_id")).ok).toBe("string");
    expect(await s.invoke("set_keep_awake", { on: true })).toEqual({ ok: null });
    expect(await s.invoke("set_keep_awake", { on: false })).toEqual({ ok: null });

    const listened = await s.invoke<number>("oauth_listen", { port: 0, allowFallback: false });
    const port = listened.ok!;
    expect(port).toBeGreaterThan(0);
    // The page waits while a browser (here Node's fetch) comes back with the code.
    await s.executeScript(
      `window.__signIn = window.webkit.messageHandlers.ormex.postMessage({cmd: "oauth_wait", args: {port: arguments[0], timeoutSecs: 60}})
         .then((v) => ({ok: JSON.parse(v)}), (e) => ({err: e.message}));`,
      [port],
    );
    const page = await (await fetch(`http://127.0.0.1:${port}/callback?code=c0de&state=s%20t`)).text();
    expect(page).toContain("Connected to Ormex");
    const result = await s.executeAsyncScript("window.__signIn.then(arguments[arguments.length - 1]);");
    expect(result).toEqual({ ok: { code: "c0de", state: "s t" } });

    const again = (await s.invoke<number>("oauth_listen", { port, allowFallback: false })).ok!;
    expect(again).toBe(port);
    expect(await s.invoke("oauth_stop", { port })).toEqual({ ok: null });
    expect(await s.invoke("oauth_wait", { port, timeoutSecs: 60 })).toEqual({ err: "Sign-in was cancelled." });
  });

  it("answers argument errors and leaves names of another case unknown", async () => {
    const r = await app.session.invoke("mcp_stdio_request", { key: "k", method: "m", timeoutSecs: -1 });
    expect(r.err).toBe(
      "invalid args `timeoutSecs` for command `mcp_stdio_request`: expected an integer from 0 to 18446744073709551615",
    );
    expect((await app.session.invoke("Run_Shell", { command: "true", cwd: dir, extraEnv: [] })).err).toContain(
      "unknown command",
    );
  });

  it("ends the local servers still running when the program ends", async () => {
    const pidFile = join(dir, "server.pid");
    const key = "e2e-company:left-running";
    expect(
      await app.session.invoke("mcp_stdio_start", { key, command: "node", args: [fixture, "--pidfile", pidFile], env: {} }),
    ).toEqual({ ok: null });
    // The server answers once it has written its pid.
    const echoed = await app.session.invoke("mcp_stdio_request", { key, method: "echo", params: {}, timeoutSecs: 30 });
    expect(echoed.ok).toBeTruthy();
    const pid = Number(readFileSync(pidFile, "utf8"));
    leftovers.push(pid);
    expect(alive(pid)).toBe(true);
    await app.close();
    expect(await gone(pid)).toBe(true);
  });
});
