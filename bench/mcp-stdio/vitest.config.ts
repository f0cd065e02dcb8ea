import { defineConfig } from "vitest/config";

// The page half of the mcp-stdio benchmark (see page.sh); never part of `make test`.
export default defineConfig({
  test: {
    include: ["bench/mcp-stdio/page.run.ts"],
    environment: "node",
    testTimeout: 60 * 60 * 1000,
    hookTimeout: 60000,
  },
});
