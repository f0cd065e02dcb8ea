// A small Node port of the host's local MCP server commands (mcp_stdio_start,
// _request, _notify, _running, _stop) for front-end tests: real processes,
// newline-delimited JSON-RPC with the host's ids, its answers to the server's
// own requests, its failure texts, and its ending of a server that left a
// request unanswered or wrote output that isn't UTF-8.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { mkdirSync } from "node:fs";

import type { NodeHost } from "../../platform/node";

const STDERR_TAIL_BYTES = 3000;
const STOPPED_TAIL_BYTES = 600;
/** How long the end of the output waits for the end of the error output, as the host's stderr_settle. */
const STDERR_SETTLE_MS = 250;

/** Compact JSON with every object's members in ascending byte order of their names, as the host writes it. */
export function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(",")}]`;
  if (value !== null && typeof value === "object") {
    const keys = Object.keys(value as object).sort((a, b) => (Buffer.from(a) < Buffer.from(b) ? -1 : Buffer.from(a) > Buffer.from(b) ? 1 : 0));
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonicalJson((value as Record<string, unknown>)[k])}`).join(",")}}`;
  }
  return JSON.stringify(value) ?? "null";
}

function tailBytes(text: string, max: number): string {
  const bytes = Buffer.from(text);
  if (bytes.length <= max) return text;
  let start = bytes.length - max;
  while (start < bytes.length && (bytes[start] & 0xc0) === 0x80) start++;
  return bytes.subarray(start).toString();
}

interface Pending {
  resolve(value: unknown): void;
  reject(err: Error): void;
}

class StdioServer {
  stderrTail = "";
  exited = false;
  private stderrEnded = false;
  private onStderrEnd: (() => void) | undefined;
  nextId = 1;
  readonly pending = new Map<number, Pending>();
  /** Every line the host wrote to the server, for tests. */
  readonly written: string[] = [];

  constructor(readonly child: ChildProcessWithoutNullStreams) {
    let buffer = Buffer.alloc(0);
    child.stdout.on("data", (chunk: Buffer) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end: number;
      while (this.stopReason === undefined && (end = buffer.indexOf(10)) >= 0) {
        const line = buffer.subarray(0, end);
        buffer = buffer.subarray(end + 1);
        this.onBytes(line);
      }
    });
    child.stdout.on("end", () => {
      if (buffer.length > 0 && this.stopReason === undefined) this.onBytes(buffer);
      this.outputEnded();
    });
    child.stdout.on("error", () => this.outputEnded());
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk: string) => {
      this.stderrTail = tailBytes(this.stderrTail + chunk, STDERR_TAIL_BYTES);
    });
    const stderrEnded = () => {
      this.stderrEnded = true;
      this.onStderrEnd?.();
    };
    child.stderr.on("end", stderrEnded);
    child.stderr.on("error", stderrEnded);
    child.stdin.on("error", () => undefined);
  }

  /** Why the host ended the server itself, when it did. */
  stopReason: string | undefined;

  /** Ends a server whose exchange can no longer be trusted, as the host does. */
  giveUp(reason: string): void {
    this.stopReason ??= reason;
    this.kill();
  }

  private onBytes(bytes: Buffer): void {
    let line: string;
    try {
      line = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    } catch {
      this.giveUp("it wrote output that isn't UTF-8.");
      return;
    }
    this.onLine(line.endsWith("\r") ? line.slice(0, -1) : line);
  }

  stoppedMessage(): string {
    if (this.stopReason !== undefined) return `The local server stopped: ${this.stopReason}`;
    const tail = this.stderrTail.trim();
    return tail === "" ? "The local server stopped." : `The local server stopped: ${tailBytes(tail, STOPPED_TAIL_BYTES)}`;
  }

  write(message: unknown): Promise<void> {
    const line = canonicalJson(message);
    this.written.push(line);
    return new Promise((resolve, reject) => {
      this.child.stdin.write(`${line}\n`, (err) => (err ? reject(new Error(`Couldn't write to the local server: ${err.message}`)) : resolve()));
    });
  }

  private onLine(line: string): void {
    let msg: Record<string, unknown>;
    try {
      msg = JSON.parse(line);
    } catch {
      return;
    }
    if (typeof msg !== "object" || msg === null) return;
    if (typeof msg.method === "string") {
      if (!("id" in msg)) return;
      const answer =
        msg.method === "ping"
          ? { id: msg.id, jsonrpc: "2.0", result: {} }
          : { error: { code: -32601, message: `Ormex does not support ${msg.method}` }, id: msg.id, jsonrpc: "2.0" };
      this.write(answer).catch(() => undefined);
      return;
    }
    if (typeof msg.id !== "number" || !Number.isInteger(msg.id)) return;
    const waiter = this.pending.get(msg.id);
    if (!waiter) return;
    this.pending.delete(msg.id);
    if ("error" in msg) {
      const error = (typeof msg.error === "object" && msg.error !== null ? msg.error : {}) as Record<string, unknown>;
      const code = typeof error.code === "number" && Number.isInteger(error.code) ? error.code : -1;
      const message = typeof error.message === "string" ? error.message : "Unknown error";
      waiter.reject(new Error(`rpc:${code}:${message}`));
    } else {
      waiter.resolve("result" in msg ? msg.result : {});
    }
  }

  /**
   * The two outputs are separate pipes, so a server's last words on its error
   * output may still be unread when its standard output ends. Like the host,
   * this waits a moment for the error output to end too; and when the moment
   * runs out it reads the pipes once more first, because a busy event loop can
   * run an overdue timer before it reads a pipe that became ready long before.
   */
  private outputEnded(): void {
    if (this.stderrEnded) return this.end();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const done = () => {
      clearTimeout(timer);
      this.onStderrEnd = undefined;
      this.end();
    };
    this.onStderrEnd = done;
    timer = setTimeout(() => setImmediate(done), STDERR_SETTLE_MS);
  }

  private end(): void {
    if (this.exited) return;
    this.exited = true;
    const text = this.stoppedMessage();
    for (const [, waiter] of this.pending) waiter.reject(new Error(text));
    this.pending.clear();
  }

  kill(): void {
    try {
      if (this.child.pid !== undefined) process.kill(-this.child.pid, "SIGKILL");
    } catch {
      try {
        this.child.kill("SIGKILL");
      } catch {
        // already gone
      }
    }
  }
}

function spawned(child: ChildProcessWithoutNullStreams): Promise<void> {
  return new Promise((resolve, reject) => {
    child.once("spawn", () => resolve());
    child.once("error", reject);
  });
}

/** The mcp_stdio_* commands of one Node host. */
export class NodeStdioHost {
  readonly servers = new Map<string, StdioServer>();
  /** Every server ever started here, so clean-up can wait for all of them. */
  private readonly all = new Set<StdioServer>();
  /** Every start, in order (key, command, args, env, cwd). */
  readonly starts: Array<{ key: string; command: string; args: string[]; env: Record<string, string>; cwd: string | null }> = [];
  /** Every request sent, in order (key, method, timeoutSecs). */
  readonly requests: Array<{ key: string; method: string; timeoutSecs: number }> = [];
  readonly notifications: Array<{ key: string; method: string }> = [];

  install(host: NodeHost): this {
    host.handle("mcp_stdio_start", (a) => this.start(a));
    host.handle("mcp_stdio_request", (a) => this.request(a));
    host.handle("mcp_stdio_notify", (a) => this.notify(a));
    host.handle("mcp_stdio_running", (a) => {
      const s = this.servers.get(String(a.key));
      return s !== undefined && !s.exited;
    });
    host.handle("mcp_stdio_stop", (a) => {
      this.stop(String(a.key));
      return null;
    });
    return this;
  }

  async start(a: Record<string, unknown>): Promise<null> {
    const key = String(a.key);
    const command = String(a.command);
    const args = Array.isArray(a.args) ? a.args.map(String) : [];
    const env = (a.env ?? {}) as Record<string, string>;
    const cwd = typeof a.cwd === "string" ? a.cwd : null;
    this.starts.push({ key, command, args, env, cwd });
    this.stop(key);
    if (cwd) {
      try {
        mkdirSync(cwd, { recursive: true });
      } catch {
        // started in the program's own folder then
      }
    }
    const child = spawn(command, args, {
      cwd: cwd ?? undefined,
      env: { ...process.env, ...env },
      stdio: ["pipe", "pipe", "pipe"],
      detached: true,
    });
    try {
      await spawned(child);
    } catch (err) {
      const e = err as NodeJS.ErrnoException;
      throw new Error(`Couldn't start "${command}": ${e.message} (os error ${e.errno ?? 0}). Check that it is installed.`);
    }
    const server = new StdioServer(child);
    this.all.add(server);
    this.servers.set(key, server);
    return null;
  }

  async request(a: Record<string, unknown>): Promise<unknown> {
    const key = String(a.key);
    const method = String(a.method);
    const timeoutSecs = Number(a.timeoutSecs);
    this.requests.push({ key, method, timeoutSecs });
    const server = this.servers.get(key);
    if (!server) throw new Error("The local server isn't running.");
    if (server.exited) throw new Error(server.stoppedMessage());
    const id = server.nextId++;
    const reply = new Promise<unknown>((resolve, reject) => server.pending.set(id, { resolve, reject }));
    const message: Record<string, unknown> = { id, jsonrpc: "2.0", method };
    if (a.params !== undefined && a.params !== null) message.params = a.params;
    try {
      await server.write(message);
    } catch (err) {
      server.pending.delete(id);
      throw err;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        server.pending.delete(id);
        reject(new Error("The local server didn't respond in time."));
        server.giveUp(`it didn't answer a request within ${timeoutSecs} ${timeoutSecs === 1 ? "second" : "seconds"}.`);
      }, timeoutSecs * 1000);
    });
    try {
      return await Promise.race([reply, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  notify(a: Record<string, unknown>): null {
    const key = String(a.key);
    const method = String(a.method);
    this.notifications.push({ key, method });
    this.servers.get(key)?.write({ jsonrpc: "2.0", method }).catch(() => undefined);
    return null;
  }

  stop(key: string): void {
    const server = this.servers.get(key);
    if (!server) return;
    this.servers.delete(key);
    server.kill();
  }

  /** Stops every server (test clean-up) and waits until their processes are gone. */
  async stopAll(): Promise<void> {
    const all = [...this.all];
    this.all.clear();
    this.servers.clear();
    await Promise.all(
      all.map(
        (s) =>
          new Promise<void>((resolve) => {
            if (s.child.exitCode !== null || s.child.signalCode !== null) return resolve();
            s.child.once("exit", () => resolve());
            s.kill();
          }),
      ),
    );
  }

  /** The process id of a key's server (tests kill it to see a restart). */
  pidOf(key: string): number | undefined {
    return this.servers.get(key)?.child.pid;
  }

  writtenTo(key: string): readonly string[] {
    return this.servers.get(key)?.written ?? [];
  }
}
