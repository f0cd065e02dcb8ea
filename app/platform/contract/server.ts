// The loopback HTTP server the contract suite talks to. It runs in Node, next
// to the vitest run or next to the end-to-end harness.
import { writeFileSync } from "node:fs";
import type { ServerResponse } from "node:http";
import { isAbsolute } from "node:path";

import { startLoopbackServer } from "../../../tests/fixtures/loopbackServer";

export interface ContractServer {
  url: string;
  close(): Promise<void>;
}

/** Bytes 0..255 repeated: a body whose every value must survive the trip. */
export function patternBytes(n: number): Uint8Array {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) out[i] = i % 256;
  return out;
}

export async function startContractServer(): Promise<ContractServer> {
  // Streams held open until the client asks for their release.
  const held = new Map<string, ServerResponse>();

  const server = await startLoopbackServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://x");
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const body = Buffer.concat(chunks);
      switch (url.pathname) {
        case "/text":
          res.writeHead(200, { "content-type": "text/plain; charset=utf-8", "x-contract": "yes" });
          res.end("hello ✓");
          return;
        case "/echo":
          res.writeHead(200, { "content-type": "application/json" });
          res.end(
            JSON.stringify({
              method: req.method,
              contentType: req.headers["content-type"] ?? null,
              custom: req.headers["x-custom"] ?? null,
              body: body.toString("utf8"),
            }),
          );
          return;
        case "/status": {
          const code = Number(url.searchParams.get("code") ?? "500");
          res.writeHead(code, { "content-type": "text/plain" });
          res.end(`status ${code}`);
          return;
        }
        case "/redirect":
          res.writeHead(302, { location: "/text" });
          res.end();
          return;
        case "/bytes": {
          const n = Number(url.searchParams.get("n") ?? "0");
          res.writeHead(200, { "content-type": "application/octet-stream", "content-length": String(n) });
          res.end(Buffer.from(patternBytes(n)));
          return;
        }
        case "/held": {
          // The first piece now; the rest only after /release?id=<id>.
          const id = url.searchParams.get("id") ?? "";
          res.writeHead(200, { "content-type": "text/plain" });
          res.write("first|");
          held.set(id, res);
          return;
        }
        case "/release": {
          const id = url.searchParams.get("id") ?? "";
          const waiting = held.get(id);
          held.delete(id);
          if (waiting) waiting.end("second");
          res.writeHead(waiting ? 200 : 404);
          res.end();
          return;
        }
        case "/cut": {
          // 200 bytes promised, 57 sent, then the connection drops.
          res.writeHead(200, { "content-type": "application/json", "content-length": "200" });
          res.write("{".repeat(57), () => res.socket?.destroy());
          return;
        }
        case "/plant": {
          // The body's bytes laid in a file as a damaged disk or another
          // program would leave them: no platform call writes bytes that
          // are not UTF-8 into a text.
          const path = url.searchParams.get("path") ?? "";
          if (req.method !== "POST" || !isAbsolute(path)) {
            res.writeHead(400);
            res.end();
            return;
          }
          writeFileSync(path, body);
          res.writeHead(200);
          res.end();
          return;
        }
        case "/no-headers":
          // Never answers: the client must abort.
          return;
        default:
          res.writeHead(404);
          res.end("not found");
      }
    });
  });
  return { url: server.url, close: server.close };
}
