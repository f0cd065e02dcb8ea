// A small Node port of the host's sign-in loopback listener (oauth_listen,
// oauth_wait, oauth_stop) for front-end tests: a real loopback socket that
// catches the browser's redirect to /callback.
//
// Tests must not fight over the real fixed port, so the port the front end
// asks for can be mapped to another one (`portMap`); texts still name the
// port that was asked for.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";

import type { NodeHost } from "../../platform/node";

interface Listener {
  server: Server;
  waiter?: { resolve(params: Record<string, string>): void; reject(err: Error): void };
  timer?: ReturnType<typeof setTimeout>;
}

function listenOn(port: number): Promise<Server> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      resolve(server);
    });
  });
}

const page = (heading: string) =>
  `<html><head><meta charset="utf-8"><title>Ormex</title></head><body style="font-family:system-ui,sans-serif;text-align:center;padding-top:80px"><h2>${heading}</h2><p>You can close this tab and return to the Ormex app.</p></body></html>`;

export class NodeOAuthListener {
  private readonly listeners = new Map<number, Listener>();
  /** Requested port → the port actually tried first. */
  readonly portMap = new Map<number, number>();
  /** Every oauth_listen call, in order. */
  readonly listens: Array<{ port: number; allowFallback: boolean; bound: number }> = [];

  /** Maps the fixed port the front end asks for to a free one of this machine; returns it. */
  async mapFixedPort(fixed: number): Promise<number> {
    const probe = await listenOn(0);
    const port = (probe.address() as { port: number }).port;
    await new Promise<void>((resolve) => probe.close(() => resolve()));
    this.portMap.set(fixed, port);
    return port;
  }

  install(host: NodeHost): this {
    host.handle("oauth_listen", (a) => this.listen(Number(a.port), a.allowFallback === true));
    host.handle("oauth_wait", (a) => this.wait(Number(a.port), Number(a.timeoutSecs)));
    host.handle("oauth_stop", (a) => {
      this.stop(Number(a.port), "Sign-in was cancelled.");
      return null;
    });
    return this;
  }

  async listen(port: number, allowFallback: boolean): Promise<number> {
    let server: Server;
    try {
      server = await listenOn(this.portMap.get(port) ?? port);
    } catch {
      if (!allowFallback) {
        throw new Error(`Port ${port} on this computer is busy, so the sign-in can't complete. Close the app using it and try again.`);
      }
      server = await listenOn(0);
    }
    const bound = (server.address() as { port: number }).port;
    const listener: Listener = { server };
    server.on("request", (req: IncomingMessage, res: ServerResponse) => this.onRequest(bound, listener, req, res));
    this.listeners.get(bound)?.server.close();
    this.listeners.set(bound, listener);
    this.listens.push({ port, allowFallback, bound });
    return bound;
  }

  private onRequest(port: number, listener: Listener, req: IncomingMessage, res: ServerResponse): void {
    const url = new URL(`http://localhost${req.url ?? "/"}`);
    if (url.pathname !== "/callback") {
      res.writeHead(404, { "Content-Type": "text/html; charset=utf-8", Connection: "close" }).end("Not found");
      return;
    }
    const params: Record<string, string> = {};
    for (const [k, v] of url.searchParams) params[k] = v;
    res
      .writeHead(200, { "Content-Type": "text/html; charset=utf-8", Connection: "close" })
      .end(page("error" in params ? "Sign-in was not completed" : "✅ Connected to Ormex"));
    if (!listener.waiter) return; // the host only answers callbacks while someone waits
    const waiter = listener.waiter;
    this.close(port);
    waiter.resolve(params);
  }

  wait(port: number, timeoutSecs: number): Promise<Record<string, string>> {
    const listener = this.listeners.get(port);
    if (!listener) return Promise.reject(new Error("Sign-in was cancelled."));
    return new Promise((resolve, reject) => {
      listener.waiter = { resolve, reject };
      listener.timer = setTimeout(
        () => this.stop(port, `Sign-in timed out — the browser didn't return to Ormex within ${Math.floor(timeoutSecs / 60)} minutes.`),
        timeoutSecs * 1000,
      );
    });
  }

  private close(port: number): Listener | undefined {
    const listener = this.listeners.get(port);
    if (!listener) return undefined;
    this.listeners.delete(port);
    clearTimeout(listener.timer);
    listener.server.closeAllConnections();
    listener.server.close();
    return listener;
  }

  stop(port: number, reason: string): void {
    this.close(port)?.waiter?.reject(new Error(reason));
  }

  /** Ports with an open listener. */
  openPorts(): number[] {
    return [...this.listeners.keys()];
  }

  closeAll(): void {
    for (const port of [...this.listeners.keys()]) this.stop(port, "Sign-in was cancelled.");
  }
}
