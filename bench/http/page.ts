// Bundled into the window by run.mjs: the in-page side of the HTTP benchmark,
// every request through the platform's http.fetch over the real host.
import { createWebkitPlatform } from "../../app/platform/webkit";

const { http } = createWebkitPlatform();

async function download(url: string): Promise<{ ms: number; bytes: number; pieces: number }> {
  const start = performance.now();
  const res = await http.fetch(url);
  const reader = res.body!.getReader();
  let bytes = 0;
  let pieces = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    bytes += value.byteLength;
    pieces += 1;
  }
  return { ms: performance.now() - start, bytes, pieces };
}

async function small(url: string, count: number): Promise<{ ms: number; ok: number }> {
  const start = performance.now();
  let ok = 0;
  for (let i = 0; i < count; i++) {
    const res = await http.fetch(url);
    if ((await res.text()) === "ok") ok++;
  }
  return { ms: performance.now() - start, ok };
}

(window as unknown as { __ormexHttpBench: unknown }).__ormexHttpBench = { download, small };
