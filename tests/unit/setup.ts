// Runs before every front-end test file (see vitest.config.ts).
//
// The waits of the tests are for real work: HTTP on loopback, files, child
// processes, React rendering in jsdom. Both waiting helpers give up after one
// second by default, which a loaded two-core machine does not always keep to
// (a jsdom render alone can take that long there), so a test failed for being
// slow rather than wrong. They wait for a condition, so a longer limit costs a
// passing test nothing; it stays below the test timeout, so that a condition
// that is never met still fails with its own message.
import { vi } from "vitest";

export const WAIT_TIMEOUT_MS = 10_000;

// Testing Library's waitFor and findBy* queries (jsdom files only: the library
// is not loaded into the others).
if (typeof document !== "undefined") {
  const { configure } = await import("@testing-library/dom");
  configure({ asyncUtilTimeout: WAIT_TIMEOUT_MS });
}

// vi.waitFor and vi.waitUntil have no setting of their own; a limit given by
// the caller still holds.
type WaitOptions = number | { timeout?: number; interval?: number } | undefined;
const withDefault = (options: WaitOptions) =>
  typeof options === "number" ? { timeout: options } : { timeout: WAIT_TIMEOUT_MS, ...options };
const { waitFor, waitUntil } = vi;
vi.waitFor = ((callback: Parameters<typeof waitFor>[0], options?: WaitOptions) =>
  waitFor(callback, withDefault(options))) as typeof vi.waitFor;
vi.waitUntil = ((callback: Parameters<typeof waitUntil>[0], options?: WaitOptions) =>
  waitUntil(callback, withDefault(options))) as typeof vi.waitUntil;
