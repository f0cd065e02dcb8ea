// The sign-in's own requests (metadata, registration, tokens) are small and
// must not hang a sign-in for ever: each is read whole within a time limit.
import type { FetchFn } from "../httpSession";

export const SIGN_IN_REQUEST_TIMEOUT_TEXT = "The server didn't respond in time.";

const NULL_BODY_STATUS = new Set([101, 204, 205, 304]);

export function limitedFetch(fetchFn: FetchFn, limitMs: number): FetchFn {
  return async (input, init) => {
    const abort = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      abort.abort();
    }, limitMs);
    try {
      const res = await fetchFn(input, { ...init, signal: abort.signal });
      const body = await res.arrayBuffer();
      const empty = body.byteLength === 0 || NULL_BODY_STATUS.has(res.status);
      return new Response(empty ? null : body, { status: res.status, statusText: res.statusText, headers: res.headers });
    } catch (err) {
      if (timedOut) throw new Error(SIGN_IN_REQUEST_TIMEOUT_TEXT);
      throw err;
    } finally {
      clearTimeout(timer);
    }
  };
}
