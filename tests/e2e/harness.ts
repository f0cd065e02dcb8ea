/**
 * End-to-end harness: the real `ormex` binary under WebKitWebDriver.
 *
 * scripts/test-e2e.sh runs every `tests/e2e/*.e2e.test.ts` under `xvfb-run -a`
 * and `dbus-run-session`, one file after another. A test file:
 *
 *   import { launchApp, type App } from "./harness";
 *   let app: App;
 *   beforeAll(async () => { app = await launchApp(); });
 *   afterAll(() => app?.close());
 *   it("…", async () => {
 *     const r = await app.session.invoke<string>("app.version");
 *     expect(r).toEqual({ ok: "1.1.2" });
 *   });
 *
 * Each launch has its own driver, port and temporary XDG folders (data,
 * config, cache, runtime), so launches never share files or the single-instance
 * lock. `app.env` is that environment: `app.launchAgain([...])` starts a
 * second `ormex` with it, as a user's second launch would. `close()` ends the
 * session, kills the driver's whole process group (driver, host, web
 * processes) and removes the folders. `app.screenshot(name)` keeps a PNG in
 * test-artifacts/e2e/. `session.invoke(cmd, args)` calls the bridge from the
 * current window; `session.switchToLabel(label)` moves to another window.
 */
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const repoRoot = resolve(__dirname, "../..");
export const binaryPath = process.env.ORMEX_BINARY ?? join(repoRoot, "build/host/ormex");
export const distDir = process.env.ORMEX_DIST_DIR ?? join(repoRoot, "dist");
export const artifactsDir = process.env.ORMEX_ARTIFACTS_DIR ?? join(repoRoot, "test-artifacts/e2e");

const BROWSER_NAME = "Ormex";

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

/** A WebDriver session: the W3C commands the tests use. */
export class Session {
  constructor(
    readonly base: string,
    readonly id: string,
  ) {}

  async command<T>(method: "GET" | "POST" | "DELETE", path: string, body?: unknown): Promise<T> {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: body === undefined ? undefined : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return unwrap<T>(res);
  }

  /** Runs `script` as a function body; `arguments` holds `args`. */
  executeScript<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.command<T>("POST", "/execute/sync", { script, args });
  }

  /** Like executeScript; the script calls `arguments[arguments.length - 1](result)` when done. */
  executeAsyncScript<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.command<T>("POST", "/execute/async", { script, args });
  }

  /** Calls the bridge from the page: resolves {ok: value} or {err: failure text}. The host answers with JSON text, or a text answer as itself behind U+0001. */
  invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<{ ok?: T; err?: string }> {
    return this.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.ormex.postMessage({cmd: arguments[0], args: arguments[1]})
         .then((v) => done({ok: typeof v !== "string" ? (v === undefined ? null : v) : v.charCodeAt(0) === 1 ? v.slice(1) : JSON.parse(v)}), (e) => done({err: String(e && e.message !== undefined ? e.message : e)}));`,
      [cmd, args],
    );
  }

  title(): Promise<string> {
    return this.command<string>("GET", "/title");
  }

  url(): Promise<string> {
    return this.command<string>("GET", "/url");
  }

  navigate(url: string): Promise<void> {
    return this.command<void>("POST", "/url", { url });
  }

  windowHandles(): Promise<string[]> {
    return this.command<string[]>("GET", "/window/handles");
  }

  switchToWindow(handle: string): Promise<void> {
    return this.command<void>("POST", "/window", { handle });
  }

  /**
   * The window's page as PNG. WebKit's own WebDriver screenshot never answers
   * with hardware acceleration off, so the host takes it (only with --automation).
   */
  async screenshotPng(label?: string): Promise<Buffer> {
    const r = await this.invoke<string>("automation.snapshot", label ? { label } : {});
    if (r.err !== undefined) throw new Error(`screenshot failed: ${r.err}`);
    return Buffer.from(r.ok ?? "", "base64");
  }

  /** Makes the window with this host label (window.__ORMEX__.label) the current one. */
  async switchToLabel(label: string, timeoutMs = 10000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      for (const handle of await this.windowHandles()) {
        await this.switchToWindow(handle);
        try {
          const l = await this.executeScript<string | null>("return window.__ORMEX__ ? window.__ORMEX__.label : null");
          if (l === label) return;
        } catch {
          // a window still loading
        }
      }
      if (Date.now() > deadline) throw new Error(`no window labelled ${label}`);
      await sleep(100);
    }
  }

  /**
   * Reloads the page and waits for the new one to have run the bridge's start
   * script. The old page answers scripts until the reload replaces it, so a
   * mark set on it tells the two apart.
   */
  async reload(timeoutMs = 15000): Promise<void> {
    await this.executeScript("window.__ormexOldPage = true; location.reload()");
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const fresh = await this.executeScript<boolean>(
          "return !window.__ormexOldPage && document.readyState === 'complete' && !!window.__ORMEX__",
        );
        if (fresh) return;
      } catch {
        // the page between the old one and the new one
      }
      if (Date.now() > deadline) throw new Error("timed out waiting for the page after reload");
      await sleep(100);
    }
  }

  /** Polls `predicate` (a script returning a value) until it is truthy. */
  async waitFor<T>(script: string, what: string, timeoutMs = 15000): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.executeScript<T>(script);
      if (v) return v;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await sleep(100);
    }
  }
}

async function unwrap<T>(res: Response): Promise<T> {
  const text = await res.text();
  let body: { value?: unknown } = {};
  try {
    body = JSON.parse(text) as { value?: unknown };
  } catch {
    throw new Error(`WebDriver answered ${res.status}: ${text.slice(0, 500)}`);
  }
  const value = body.value as { error?: string; message?: string } | undefined;
  if (!res.ok || (value && typeof value === "object" && typeof value.error === "string")) {
    throw new WebDriverError(value?.error ?? String(res.status), value?.message ?? text.slice(0, 500));
  }
  return body.value as T;
}

export function sleep(ms: number): Promise<void> {
  return new Promise((r) => setTimeout(r, ms));
}

function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

/** A private set of XDG folders for one launch. */
export function tempXdgEnv(): { env: NodeJS.ProcessEnv; root: string } {
  const root = mkdtempSync(join(tmpdir(), "ormex-e2e-"));
  const dirs = { XDG_DATA_HOME: "data", XDG_CONFIG_HOME: "config", XDG_CACHE_HOME: "cache", XDG_RUNTIME_DIR: "run" };
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: join(root, "home"), NO_AT_BRIDGE: "1" };
  mkdirSync(join(root, "home"), { mode: 0o700 });
  for (const [key, name] of Object.entries(dirs)) {
    mkdirSync(join(root, name), { mode: 0o700 });
    env[key] = join(root, name);
  }
  return { env, root };
}

export interface LaunchOptions {
  /** Extra environment for the driver and the host. */
  env?: NodeJS.ProcessEnv;
  /** Lays files into the launch's fresh folders before the host starts (as a returning user's disk). */
  seed?: (env: NodeJS.ProcessEnv) => void;
  /** Given what the driver, the host and its web processes write, as it comes, with the stream it came on. */
  onOutput?: (text: string, stream: "stdout" | "stderr") => void;
}

export interface App {
  session: Session;
  /** The environment the host runs in (its XDG folders). */
  env: NodeJS.ProcessEnv;
  /** The driver's process id: the host and its web processes are its descendants. */
  pid: number;
  /** Runs `ormex <args>` as a second launch would; resolves its exit status and output. */
  launchAgain(args: string[]): Promise<{ code: number | null; stdout: string; stderr: string }>;
  screenshot(name: string): Promise<string>;
  close(): Promise<void>;
}

const live = new Set<ChildProcess>();
const liveFolders = new Set<string>();
function killGroup(child: ChildProcess, signal: NodeJS.Signals): void {
  if (child.pid === undefined || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    // already gone
  }
}
/**
 * Whether a process of the child's group is still running (one killed a
 * moment ago may still be writing). Read from /proc, because a killed
 * process that nothing has reaped yet still counts as there for kill(0).
 */
function groupRunning(child: ChildProcess): boolean {
  if (child.pid === undefined) return false;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat: string;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue; // gone meanwhile
    }
    // pid (comm) state ppid pgrp …: the command may hold spaces and parentheses.
    const [state, , pgrp] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(pgrp) === child.pid && state !== "Z") return true;
  }
  return false;
}
// A process of a group killed just before may still be writing into its
// folders: the removal tries again while they empty (node waits between tries),
// and one that still fails leaves a temporary folder behind, not a failed run.
function removeFolder(root: string): void {
  try {
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 50 });
  } catch (err) {
    console.warn(`could not remove ${root}: ${String(err)}`);
  }
}
process.once("exit", () => {
  for (const child of live) killGroup(child, "SIGKILL");
  for (const root of liveFolders) removeFolder(root);
});

function waitExit(child: ChildProcess, timeoutMs: number): Promise<boolean> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((resolveExit) => {
    const timer = setTimeout(() => resolveExit(false), timeoutMs);
    child.once("exit", () => {
      clearTimeout(timer);
      resolveExit(true);
    });
  });
}

/** Starts WebKitWebDriver and, through it, `ormex --automation`; returns the session on its window "main". */
export async function launchApp(options: LaunchOptions = {}): Promise<App> {
  if (!existsSync(binaryPath)) throw new Error(`${binaryPath} is missing: build the host first`);
  const { env: xdgEnv, root } = tempXdgEnv();
  liveFolders.add(root);
  const env = { ...xdgEnv, ...options.env };
  options.seed?.(env);
  const port = await freePort();
  let log = "";
  // A process group of its own, so close() ends the driver, the host and the web processes together.
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  live.add(driver);
  const output = (stream: "stdout" | "stderr") => (d: Buffer) => {
    const text = d.toString();
    log += text;
    options.onOutput?.(text, stream);
  };
  driver.stdout?.on("data", output("stdout"));
  driver.stderr?.on("data", output("stderr"));
  const base = `http://127.0.0.1:${port}`;

  const cleanup = async () => {
    killGroup(driver, "SIGTERM");
    if (!(await waitExit(driver, 3000))) killGroup(driver, "SIGKILL");
    await waitExit(driver, 3000);
    // The host may outlive the driver by a moment; its group was signalled
    // too. Its folders are removed once it has ended.
    const gone = async (ms: number) => {
      const deadline = Date.now() + ms;
      while (groupRunning(driver) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 10));
      return !groupRunning(driver);
    };
    if (!(await gone(3000))) {
      try {
        process.kill(-driver.pid!, "SIGKILL");
      } catch {
        // ended meanwhile
      }
      await gone(3000);
    }
    live.delete(driver);
    removeFolder(root);
    liveFolders.delete(root);
  };

  try {
    const deadline = Date.now() + 15000;
    for (;;) {
      try {
        const res = await fetch(`${base}/status`);
        if (res.ok) break;
      } catch {
        // not listening yet
      }
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${log}`);
      if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not start: ${log}`);
      await sleep(50);
    }
    const res = await fetch(`${base}/session`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: {
            browserName: BROWSER_NAME,
            "webkitgtk:browserOptions": { binary: binaryPath, args: ["--automation"] },
          },
        },
      }),
    });
    const created = await unwrap<{ sessionId: string }>(res);
    const session = new Session(base, created.sessionId);
    await session.command("POST", "/timeouts", { script: 20000, pageLoad: 20000 });
    // The first script of the page has run once the bridge's start script has.
    await session.waitFor("return document.readyState === 'complete' && !!window.__ORMEX__", "the page to load");

    let closed = false;
    return {
      session,
      env,
      pid: driver.pid ?? 0,
      launchAgain: (args) =>
        new Promise((resolveRun, reject) => {
          const child = spawn(binaryPath, args, { env, stdio: ["ignore", "pipe", "pipe"] });
          let stdout = "";
          let stderr = "";
          child.stdout.on("data", (d: Buffer) => (stdout += d.toString()));
          child.stderr.on("data", (d: Buffer) => (stderr += d.toString()));
          child.once("error", reject);
          child.once("exit", (code) => resolveRun({ code, stdout, stderr }));
        }),
      screenshot: async (name) => {
        mkdirSync(artifactsDir, { recursive: true });
        const file = join(artifactsDir, `${name}.png`);
        writeFileSync(file, await session.screenshotPng());
        return file;
      },
      close: async () => {
        if (closed) return;
        closed = true;
        try {
          await session.command("DELETE", "");
        } catch {
          // the host may already be gone
        }
        await cleanup();
      },
    };
  } catch (e) {
    await cleanup();
    throw new Error(`${(e as Error).message}\n--- driver output ---\n${log.slice(-4000)}`);
  }
}
