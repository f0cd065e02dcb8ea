// Bundled into the real host's window by run.mjs: the rows through the
// platform's own services, as the application calls them.
import { createWebkitPlatform } from "../../app/platform/webkit";
import { currentLabel, invoke } from "../../app/platform/webkit/bridge";
import { rows } from "./rows";

const platform = createWebkitPlatform();
const TEXT_FILE = "floor-bench.json";
const LARGE_FILE = "floor-bench-company.json";
const LARGE_COPY = "floor-bench-company-copy.json";
let eventArrived: (() => void) | null = null;
void platform.events.listen("floor-bench-tick", () => eventArrived?.());

(window as unknown as { __floorBench: unknown }).__floorBench = {
  prepare: (text: string) => platform.fs.writeTextFile(TEXT_FILE, text, { baseDir: "appData" }),
  ...rows({
    async download(url) {
      const reader = (await platform.http.fetch(url)).body!.getReader();
      let bytes = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return bytes;
        bytes += value.byteLength;
      }
    },
    async small(url) {
      return (await platform.http.fetch(url)).text();
    },
    text: () => platform.fs.readTextFile(TEXT_FILE, { baseDir: "appData" }),
    readLarge: () => platform.fs.readTextFile(LARGE_FILE, { baseDir: "appData" }),
    // As the store saves: the text given as pieces, which go in messages of their own.
    writeLarge: (text) => platform.fs.writeTextFile(LARGE_COPY, [text], { baseDir: "appData" }),
    empty: () => invoke("app.version"),
    event: () =>
      new Promise<void>((resolve, reject) => {
        eventArrived = resolve;
        invoke("events.emit_to", { label: currentLabel(), event: "floor-bench-tick", payload: { n: 1 } }).catch(reject);
      }),
  }),
};
