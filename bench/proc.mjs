// The processes of a benchmark's run and their memory, read from /proc.
import { readdirSync, readFileSync } from "node:fs";

function readProc(pid, file) {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return ""; // gone meanwhile
  }
}

/** Every process: pid, parent and name. */
export function processTable() {
  const table = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readProc(entry, "stat");
    const close = stat.lastIndexOf(")");
    if (close < 0) continue;
    table.push({ pid: Number(entry), ppid: Number(stat.slice(close + 2).split(" ")[1]), name: stat.slice(stat.indexOf("(") + 1, close) });
  }
  return table;
}

/** The processes below `root` (not `root` itself), children after their parent. */
export function descendants(root) {
  const table = processTable();
  const out = [];
  const walk = (pid) => {
    for (const p of table) {
      if (p.ppid !== pid) continue;
      out.push(p);
      walk(p.pid);
    }
  };
  walk(root);
  return out;
}

/** Whether the process is still there (and not only waiting to be reaped). */
export function alive(pid) {
  const stat = readProc(pid, "stat");
  const close = stat.lastIndexOf(")");
  return close >= 0 && stat[close + 2] !== "Z";
}

/** The `ormex` process started with XDG_DATA_HOME `dataHome`. */
export function findHost(dataHome) {
  for (const p of processTable()) {
    if (p.name === "ormex" && readProc(p.pid, "environ").split("\0").includes(`XDG_DATA_HOME=${dataHome}`)) return p.pid;
  }
  throw new Error("the host process was not found");
}

/** Memory of one process in kB: resident, proportional and private (NaN once it is gone). */
export function memoryKb(pid) {
  const status = readProc(pid, "status");
  const rollup = readProc(pid, "smaps_rollup");
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(text)?.[1] ?? NaN);
  return { rss: field(status, "VmRSS"), pss: field(rollup, "Pss"), priv: field(rollup, "Private_Clean") + field(rollup, "Private_Dirty") };
}

/** Open descriptors and threads of one process. */
export function handles(pid) {
  let fds = 0;
  try {
    fds = readdirSync(`/proc/${pid}/fd`).length;
  } catch {}
  return { fds, threads: Number(/^Threads:\s+(\d+)/m.exec(readProc(pid, "status"))?.[1] ?? NaN) };
}
