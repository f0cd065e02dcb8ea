// The HTTP layer of model calls: one JSON POST with retries on connection
// failures, 429 and 5xx answers. Requests go through the platform's HTTP
// service unless a caller (a test, a benchmark) passes its own fetch.
import { platform } from "../platform";
import { CancelledError, ProviderError } from "./errors";

export type FetchLike = (url: string, init: RequestInit) => Promise<Response>;

/** What a model call needs from the outside world; tests inject both. */
export interface ModelClientDeps {
  fetch: FetchLike;
  /** The retry pause. */
  sleep: (ms: number) => Promise<void>;
}

export const DEFAULT_ATTEMPTS = 4;

export const RATE_LIMITED_TEXT = "Provider is rate-limiting (HTTP 429). Try again shortly.";

/** A promise that resolves after that many milliseconds. */
export function delayMs(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

const platformFetch: FetchLike = (url, init) => platform().http.fetch(url, init);

let defaults: ModelClientDeps = { fetch: platformFetch, sleep: delayMs };

/**
 * Tests only: replaces the fetch and/or the pause used by every call that
 * passes none of its own (for example to make the retry pauses instant in
 * agent tests); `null` restores the platform's fetch and real pauses.
 */
export function setModelClientDeps(deps: Partial<ModelClientDeps> | null): void {
  defaults = { fetch: deps?.fetch ?? platformFetch, sleep: deps?.sleep ?? delayMs };
}

export function resolveDeps(deps?: Partial<ModelClientDeps>): ModelClientDeps {
  if (!deps) return defaults;
  return { fetch: deps.fetch ?? defaults.fetch, sleep: deps.sleep ?? defaults.sleep };
}

/** "Content-Type: application/json", then the caller's headers; a caller's header replaces one of the same name in any letter case. */
function requestHeaders(headers: Record<string, string>): Record<string, string> {
  const merged: Record<string, string> = { "Content-Type": "application/json" };
  for (const [name, value] of Object.entries(headers)) {
    const lower = name.toLowerCase();
    for (const existing of Object.keys(merged)) {
      if (existing.toLowerCase() === lower) delete merged[existing];
    }
    merged[name] = value;
  }
  return merged;
}

/** The text of a transport failure. Node's fetch hides the reason in `cause`. */
function transportFailureText(e: unknown): string {
  if (!(e instanceof Error)) return String(e);
  const cause = (e as { cause?: unknown }).cause;
  let causeText = "";
  if (cause instanceof Error) causeText = cause.message || String((cause as { code?: unknown }).code ?? "");
  else if (typeof cause === "string") causeText = cause;
  return causeText && !e.message.includes(causeText) ? `${e.message} (${causeText})` : e.message;
}

function isRetriedStatus(status: number): boolean {
  return status === 429 || (status >= 500 && status <= 599);
}

/**
 * POSTs `body` as compact JSON and returns the answer parsed as JSON.
 *
 * Attempt n (from 0) that fails to connect waits 1,000 × (n + 1) ms; one that
 * answers 429 or 5xx waits 1,500 × (n + 1) ms; the last attempt's failure is
 * the error. Other non-2xx answers fail at once. The pause is not cut short by
 * the cancel signal; the cancel is noticed before the next request. A failure
 * while the answer body is read is passed on as the HTTP service raised it.
 */
export async function postJSONWithRetry(
  url: string,
  headers: Record<string, string>,
  body: unknown,
  signal?: AbortSignal,
  attempts: number = DEFAULT_ATTEMPTS,
  deps?: Partial<ModelClientDeps>,
): Promise<unknown> {
  const { fetch, sleep } = resolveDeps(deps);
  const init: RequestInit = { method: "POST", headers: requestHeaders(headers), body: JSON.stringify(body), signal };
  for (let n = 0; n < attempts; n++) {
    if (signal?.aborted) throw new CancelledError();
    const last = n === attempts - 1;

    let response: Response;
    try {
      response = await fetch(url, init);
    } catch (e) {
      if (signal?.aborted) throw new CancelledError();
      if (last) throw new ProviderError(`Network error: ${transportFailureText(e)}`, "network");
      await sleep(1000 * (n + 1));
      continue;
    }

    const text = await response.text();
    const status = response.status;
    if (isRetriedStatus(status)) {
      if (last) {
        throw status === 429
          ? new ProviderError(RATE_LIMITED_TEXT, "rateLimited")
          : new ProviderError(`Provider error (HTTP ${status}).`, "http");
      }
      await sleep(1500 * (n + 1));
      continue;
    }
    if (status < 200 || status > 299) {
      throw new ProviderError(`API error (HTTP ${status}): ${text.slice(0, 300)}`, "http");
    }
    try {
      return JSON.parse(text) as unknown;
    } catch {
      throw new ProviderError("Unexpected non-JSON response.", "http");
    }
  }
  throw new ProviderError("Request failed.", "http");
}
