// The web process's memory by the engine's allocator, from the reports that
// allocator_report.c writes: per report, what each part holds (MB committed,
// and of it in use), each part's growth per hour over the reports, and the
// size classes that grew most from the first report to the last (a class of
// short texts that grows committed far beyond in use is fragmentation; one
// that grows in use holds objects that stay).
//   node bench/soak/allocatorReport.mjs <report folder> [every = 5] [classes = 12]
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { slope } from "./fit.mjs";

const MB = 1048576;
/** "… Alloc: <in use>/<committed> (CO)/…" of a summary line, in MB. */
function usage(line) {
  const m = /Alloc: (\d+)\/(\d+) \(CO\)/.exec(line);
  return m ? { used: Number(m[1]) / MB, committed: Number(m[2]) / MB } : null;
}

/** "bmalloc, Common Primitive" of "bmalloc, Size = 1, Alignment = 1, Type = Common Primitive"; "jit" of "jit, JIT". */
function heapName(heading) {
  const type = /Type = (.*)/.exec(heading)?.[1];
  return type ? `${heading.split(",")[0]}, ${type}` : heading.split(",")[0];
}

/**
 * The parts of one report. The general heap ("Common Primitive") serves all of
 * the engine's and the page's native objects: its small size classes (texts,
 * engine objects), its medium ones (the script heap's 16 KB blocks are among
 * them) and its large objects. Typed heaps hold the document's and layout's
 * objects; the JIT heap holds compiled code.
 */
function parseReport(text) {
  const parts = { small: null, medium: null, large: null, jit: null, typed: { used: 0, committed: 0 }, fragmentation: NaN };
  /** Size class ("48 bytes (<kind>) in <heap>", "Large objects in <heap>") → MB committed and in use. */
  const classes = new Map();
  const addClass = (name, u) => {
    const c = classes.get(name) ?? { used: 0, committed: 0 };
    classes.set(name, { used: c.used + u.used, committed: c.committed + u.committed });
  };
  let heap = "";
  let sizeClass = null;
  for (const line of text.split("\n")) {
    if (/^ {8}[a-z]/.test(line)) {
      heap = line.trim();
      continue;
    }
    const dir = /Global Size Dir \S+\((\d+)\/(\S+)\)/.exec(line);
    const lineUsage = usage(line);
    if (dir) sizeClass = `${dir[1]} bytes (${dir[2]}) in ${heapName(heap)}`;
    else if (sizeClass && lineUsage && /^\s+Exclusives:/.test(line)) addClass(sizeClass, lineUsage);
    else if (lineUsage && /^ {8}(Bitfit|Large) /.test(line)) addClass(`${line.trim().split(" ")[0]} objects in ${heapName(heap)}`, lineUsage);
    const general = heap.includes("Type = Common Primitive");
    if (general && /^ {8}Segregated Heap/.test(line)) parts.small = usage(line);
    else if (general && /^ {8}Bitfit Heap/.test(line)) parts.medium = usage(line);
    else if (general && /^ {8}Large /.test(line)) parts.large = usage(line);
    else if (/^ {8}Total Summary/.test(line) && !general) {
      const u = usage(line);
      if (u && heap.startsWith("jit")) parts.jit = u;
      else if (u) {
        parts.typed.used += u.used;
        parts.typed.committed += u.committed;
      }
    }
    const f = /^ {4}Total Segregated Fragmentation: (\d+)/.exec(line);
    if (f) parts.fragmentation = Number(f[1]) / MB;
  }
  // The segregated heap's figure includes its medium pages.
  if (parts.small && parts.medium) parts.small = { used: parts.small.used - parts.medium.used, committed: parts.small.committed - parts.medium.committed };
  return { parts, classes };
}

const PARTS = ["small", "medium", "large", "jit", "typed"];
const f1 = (n) => (Number.isFinite(n) ? n.toFixed(1) : "n/a");

const folder = process.argv[2];
const every = Number(process.argv[3] ?? 5);
const topClasses = Number(process.argv[4] ?? 12);
const byProcess = new Map();
for (const name of readdirSync(folder).sort()) {
  const m = /^web-(\d+)-(\d+)\.txt$/.exec(name);
  if (!m) continue;
  const path = join(folder, name);
  const list = byProcess.get(m[1]) ?? [];
  list.push({ index: Number(m[2]), hours: statSync(path).mtimeMs / 3_600_000, ...parseReport(readFileSync(path, "utf8")) });
  byProcess.set(m[1], list);
}
for (const [pid, reports] of byProcess) {
  console.log(`web process ${pid}: MB committed (in use)`);
  console.log(["report", ...PARTS, "fragmentation"].map((h) => h.padStart(14)).join(""));
  reports.forEach((r, i) => {
    if (i % every !== 0 && i !== reports.length - 1) return;
    const cells = PARTS.map((p) => (r.parts[p] ? `${f1(r.parts[p].committed)} (${f1(r.parts[p].used)})` : "—"));
    console.log([String(r.index), ...cells, f1(r.parts.fragmentation)].map((c) => c.padStart(14)).join(""));
  });
  if (reports.length < 3) continue;
  // Each report's own time, from its file: the reporter's period is its own setting.
  const perHour = (pick) => slope(reports.map((r) => ({ x: r.hours, y: pick(r.parts) })));
  const rates = PARTS.map((p) => `${p} ${f1(perHour((parts) => parts[p]?.committed ?? 0))}`);
  console.log(`  growth, MB/h committed: ${rates.join(", ")}; fragmentation ${f1(perHour((parts) => parts.fragmentation))}`);
  const first = reports[0].classes;
  const grown = [...reports.at(-1).classes].map(([name, c]) => {
    const was = first.get(name) ?? { used: 0, committed: 0 };
    return { name, committed: c.committed - was.committed, used: c.used - was.used, now: c };
  });
  grown.sort((a, b) => b.committed - a.committed);
  console.log(`  size classes that grew most from report ${reports[0].index} to ${reports.at(-1).index}: MB committed (in use), and now`);
  for (const g of grown.slice(0, topClasses)) {
    console.log(`  ${`${f1(g.committed)} (${f1(g.used)})`.padStart(14)}${`${f1(g.now.committed)} (${f1(g.now.used)})`.padStart(14)}  ${g.name}`);
  }
  console.log("");
}
