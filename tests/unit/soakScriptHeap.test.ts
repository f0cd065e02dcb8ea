// The soak's reading of the engine's collection log (bench/soak/scriptHeap.mjs).
import { ScriptHeapLog } from "../../bench/soak/scriptHeap.mjs";

const PAGE = "0x7fef324000c0";
const HOST = "0x7f108e4060c0";

// Lines as the engine writes them (their middles shortened).
const start = (heap: string, kb: number, kind: string) =>
  `[GC<${heap}>: START M ${kb}kb => ${kind}, ca=235.2kb h=48916.7kb a=0kb hf=0.000 mu=0.700 v=0kb o=0 b=160 i#1:N<CsMsrShDMsm(0)> tp=0.3ms 524+0 p=1.3ms (max 6.4)...]`;
const end = (heap: string, kb: number) =>
  `[GC<${heap}>: M a=0kb hf=0.000 mu=0.700 v=1689kb o=4 b=0 i#3:P<WsOJwMsrShCsDMsm(0)CbDomo> => ${kb}kb, p=3.4ms (max 6.4), cycle 7.1ms END]`;
const whole = (heap: string, kb: number, kind: string, liveKb: number) =>
  `[GC<${heap}>: START M ${kb}kb => ${kind}, ca=117.1kb h=49034.8kb a=0kb o=0 b=186 i#3:P<OWsJwMsr> => ${liveKb}kb, p=2.4ms (max 6.4), cycle 4.4ms END]`;

function logOf(lines: string[], chunk = Infinity): ScriptHeapLog {
  const log = new ScriptHeapLog();
  const text = lines.map((l) => `${l}\n`).join("");
  for (let i = 0; i < text.length; i += chunk) log.push(text.slice(i, i + chunk));
  return log;
}
const read = (lines: string[], chunk = Infinity) => logOf(lines, chunk).liveKb();

describe("the page's live script heap from the engine's log", () => {
  it.each<[string, string[], number]>([
    ["nothing logged", ["GNOME_KEYRING_CONTROL=/root/.cache/keyring"], NaN],
    ["only young collections", [start(PAGE, 3708, "EdenCollection"), end(PAGE, 3778)], NaN],
    ["a full collection, its end on a line of its own", [start(PAGE, 5474, "FullCollection"), end(PAGE, 3251)], 3251],
    ["a full collection on one line", [whole(PAGE, 5614, "FullCollection", 1675)], 1675],
    [
      "the last full collection counts, not a young one after it",
      [whole(PAGE, 9000, "FullCollection", 7000), whole(PAGE, 9500, "EdenCollection", 8800)],
      7000,
    ],
    [
      "the page's heap is the one that collects most",
      [
        whole(HOST, 560, "FullCollection", 82),
        whole(PAGE, 5000, "EdenCollection", 4000),
        whole(PAGE, 5500, "EdenCollection", 4100),
        start(PAGE, 6000, "FullCollection"),
        // another heap's line between a collection's start and its end
        whole(HOST, 600, "EdenCollection", 90),
        end(PAGE, 4200),
      ],
      4200,
    ],
    ["an end without its start", [end(PAGE, 3251)], NaN],
  ])("%s", (_, lines, liveKb) => {
    expect(read(lines)).toBe(liveKb);
  });

  it("counts the page's full collections once each has ended", () => {
    const young = [whole(HOST, 560, "FullCollection", 82), whole(PAGE, 3000, "EdenCollection", 2900), start(PAGE, 3708, "EdenCollection"), end(PAGE, 3778)];
    expect(logOf(young).fullCollections()).toBe(0);
    expect(logOf([whole(PAGE, 5000, "EdenCollection", 4000), start(PAGE, 6000, "FullCollection")]).fullCollections()).toBe(0);
    const twice = [whole(PAGE, 5000, "FullCollection", 4000), whole(PAGE, 5500, "EdenCollection", 4100), start(PAGE, 6000, "FullCollection"), end(PAGE, 4200)];
    expect(logOf(twice).fullCollections()).toBe(2);
  });

  it("reads lines split across chunks of output", () => {
    const lines = [start(PAGE, 5474, "FullCollection"), end(PAGE, 3251), whole(PAGE, 9000, "FullCollection", 6100)];
    for (const chunk of [1, 7, 64]) expect(read(lines, chunk)).toBe(6100);
  });
});
