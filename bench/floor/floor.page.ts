// The page of the floor program (floor.cpp): the same rows through its bare
// script-message handler, with no code of the application.
import { rows } from "./rows";

interface Handler {
  postMessage(message: Record<string, unknown>): Promise<unknown>;
}
const floor = (window as unknown as { webkit: { messageHandlers: { floor: Handler } } }).webkit.messageHandlers.floor;

// The engine's own decoder where it has one, as any page would use.
const nativeDecode = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

function decode(base64: string): Uint8Array {
  if (nativeDecode) return nativeDecode(base64);
  const binary = atob(base64);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

let textPath = "";
let eventArrived: (() => void) | null = null;
window.addEventListener("floor-event", () => eventArrived?.());

(window as unknown as { __floorBench: unknown }).__floorBench = {
  prepare: (path: string) => {
    textPath = path;
  },
  ...rows({
    async download(url) {
      const id = await floor.postMessage({ cmd: "open", url });
      let bytes = 0;
      for (;;) {
        const piece = (await floor.postMessage({ cmd: "read", id })) as string | null;
        if (piece === null) return bytes;
        bytes += decode(piece).byteLength;
      }
    },
    async small(url) {
      const answer = JSON.parse((await floor.postMessage({ cmd: "get", url })) as string) as { body: string };
      return new TextDecoder().decode(decode(answer.body));
    },
    text: async () => (await floor.postMessage({ cmd: "text", path: textPath })) as string,
    empty: () => floor.postMessage({ cmd: "empty" }),
    event: () =>
      new Promise<void>((resolve, reject) => {
        eventArrived = resolve;
        floor.postMessage({ cmd: "events", count: 1 }).catch(reject);
      }),
  }),
};
