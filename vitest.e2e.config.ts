import { defineConfig } from "vitest/config";

// End-to-end tests of the real binary; run by scripts/test-e2e.sh under Xvfb.
// One file at a time: every file drives its own host, and two cores are enough
// for one host with its web processes.
export default defineConfig({
  test: {
    globals: true,
    include: ["tests/e2e/**/*.e2e.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
