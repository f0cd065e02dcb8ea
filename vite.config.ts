import { defineConfig } from "vite";

// The front end is embedded in the host binary; the build output in dist/ is
// compressed into the asset table at host build time.
export default defineConfig({
  root: ".",
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    target: "es2022",
  },
});
