// fetch over the host's HTTP service: a standard Response whose body streams
// piece by piece (http.read_body) and an AbortSignal that cancels before the
// head and during the body (http.cancel). The protocol is described in
// host/platform/http_service.h.
import type { HttpService } from "../types";
import { toBase64, fromBase64 } from "./base64";
import { invoke } from "./bridge";

interface Head {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  /** What has arrived of the body with the head (base64); `done`: that is all of it. */
  body: string;
  done: boolean;
}

interface Piece {
  chunk: string;
  done: boolean;
}

const NULL_BODY_STATUS = new Set([101, 103, 204, 205, 304]);

let counter = 0;
function newRequestId(): string {
  counter += 1;
  return `${Date.now().toString(36)}-${counter}-${Math.random().toString(36).slice(2, 10)}`;
}

/**
 * The failure of a body read, which the owner sees: the engine's own text.
 * WebKit's Response.text() and its kin reject with a new TypeError made of
 * String(reason), so the reason reads as its message alone, without a class
 * name in front.
 */
function bodyFailure(message: string): TypeError {
  const error = new TypeError(message);
  error.toString = () => message;
  return error;
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

// A reason phrase the Response constructor accepts, else none.
function statusText(text: string): string {
  return /^[\t\x20-\x7e\x80-\xff]*$/.test(text) ? text : "";
}

async function requestParts(input: string | URL | Request, init?: RequestInit) {
  const request = new Request(input, init);
  // Our own Headers keep every name the caller set (a Request may drop some).
  const headers = new Headers(input instanceof Request ? input.headers : undefined);
  new Headers(init?.headers).forEach((value, name) => headers.set(name, value));
  const defaultType = request.headers.get("content-type");
  if (defaultType && !headers.has("content-type")) headers.set("content-type", defaultType);
  const pairs: [string, string][] = [];
  headers.forEach((value, name) => pairs.push([name, value]));
  let bodyBase64: string | undefined;
  if (request.method !== "GET" && request.method !== "HEAD" && (init?.body != null || input instanceof Request)) {
    const bytes = new Uint8Array(await request.arrayBuffer());
    bodyBase64 = toBase64(bytes);
  }
  return { url: request.url, method: request.method, headers: pairs, bodyBase64 };
}

export function createWebkitHttp(): HttpService {
  return {
    async fetch(input: string | URL, init?: RequestInit): Promise<Response> {
      const signal = init?.signal ?? (input instanceof Request ? input.signal : null);
      if (signal?.aborted) throw abortReason(signal);
      const parts = await requestParts(input, init);
      if (signal?.aborted) throw abortReason(signal);

      const rid = newRequestId();
      let finished = false;
      let failHead: ((reason: unknown) => void) | null = null;
      let failBody: ((reason: unknown) => void) | null = null;
      const onAbort = () => {
        if (finished) return;
        finished = true;
        void invoke("http.cancel", { rid }).catch(() => undefined);
        const reason = abortReason(signal!);
        failHead?.(reason);
        failBody?.(reason);
      };
      const stopWatching = () => signal?.removeEventListener("abort", onAbort);
      signal?.addEventListener("abort", onAbort, { once: true });

      let head: Head;
      try {
        head = await new Promise<Head>((resolve, reject) => {
          failHead = reject;
          invoke<Head>("http.fetch", { rid, ...parts }).then(resolve, (e: Error) => reject(new TypeError(e.message)));
        });
      } catch (err) {
        finished = true;
        stopWatching();
        throw err;
      } finally {
        failHead = null;
      }

      const nullBody = parts.method === "HEAD" || NULL_BODY_STATUS.has(head.status);
      let body: ReadableStream<Uint8Array> | Uint8Array | null = null;
      if (head.done || nullBody) {
        // The whole answer came with its head: no stream to keep open.
        finished = true;
        stopWatching();
        if (!head.done) void invoke("http.cancel", { rid }).catch(() => undefined);
        if (!nullBody) body = fromBase64(head.body);
      } else {
        const first = head.body === "" ? null : fromBase64(head.body);
        let ahead: Promise<Piece> | null = null;
        body = new ReadableStream<Uint8Array>(
          {
            start(controller) {
              failBody = (reason) => {
                try {
                  controller.error(reason);
                } catch {
                  // already closed
                }
              };
              if (first) controller.enqueue(first);
            },
            async pull(controller) {
              for (;;) {
                let piece: Piece;
                try {
                  piece = await (ahead ?? invoke<Piece>("http.read_body", { rid }));
                  ahead = null;
                } catch (e) {
                  if (finished) return; // aborted meanwhile: the stream already carries the reason
                  finished = true;
                  stopWatching();
                  controller.error(bodyFailure((e as Error).message));
                  return;
                }
                if (finished) return;
                if (piece.done) {
                  finished = true;
                  stopWatching();
                  controller.close();
                  return;
                }
                // The next piece is asked for at once: the host reads and
                // encodes it while this one is decoded and consumed. One
                // read at a time still, and none beyond the end.
                ahead = invoke<Piece>("http.read_body", { rid });
                ahead.catch(() => undefined);
                if (piece.chunk !== "") {
                  controller.enqueue(fromBase64(piece.chunk));
                  return;
                }
              }
            },
            cancel() {
              if (finished) return;
              finished = true;
              stopWatching();
              void invoke("http.cancel", { rid }).catch(() => undefined);
            },
          },
          { highWaterMark: 0 },
        );
      }

      if (head.status < 200 || head.status > 599) {
        throw new TypeError(`The server answered with the status ${head.status}, which a response cannot carry.`);
      }
      const headers = new Headers();
      for (const [name, value] of head.headers) {
        try {
          headers.append(name, value);
        } catch {
          // a header a page cannot hold (bytes beyond Latin-1): left out
        }
      }
      const response = new Response(body as BodyInit | null, { status: head.status, statusText: statusText(head.statusText), headers });
      Object.defineProperty(response, "url", { value: head.url });
      Object.defineProperty(response, "redirected", { value: head.url !== parts.url });
      return response;
    },
  };
}
