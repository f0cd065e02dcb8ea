import { readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

/** The CPU limit of this process's control group (a container's --cpus), if any. */
function cgroupCpuLimit(): number | null {
  const read = (path: string) => {
    try {
      return readFileSync(path, "utf8").trim();
    } catch {
      return null;
    }
  };
  const v2 = read("/sys/fs/cgroup/cpu.max")?.split(/\s+/); // "max 100000" or "200000 100000"
  if (v2 && v2[0] !== "max") return Number(v2[0]) / Number(v2[1]);
  for (const dir of ["/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"]) {
    const quota = Number(read(`${dir}/cpu.cfs_quota_us`));
    const period = Number(read(`${dir}/cpu.cfs_period_us`));
    if (quota > 0 && period > 0) return quota / period;
  }
  return null;
}

// One worker fewer than the CPUs (Vitest's own default), counting the CPUs the
// way the machine grants them: Node's count follows the CPUs a process may run
// on but not a container's CPU limit, so a two-CPU container on a large host
// would otherwise run a worker per host CPU. Many tests drive real processes
// (MCP servers, shells, a reader racing a writer) and servers on loopback;
// workers beyond the CPUs starve those and turn waits into timeouts.
const limit = cgroupCpuLimit();
const cpus = Math.max(1, Math.min(availableParallelism(), limit === null ? Infinity : Math.floor(limit)));

export default defineConfig({
  test: {
    globals: true,
    include: ["app/**/*.test.ts", "app/**/*.test.tsx", "tests/unit/**/*.test.ts"],
    environment: "node",
    testTimeout: 20000,
    hookTimeout: 20000,
    maxWorkers: Math.max(1, cpus - 1),
    // Longer default limits for the waiting helpers (see the file).
    setupFiles: ["tests/unit/setup.ts"],
  },
});
