import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { defineConfig } from "vite";

// The build settings (product site, outside services' base addresses) come
// from one JSON file that the host's build reads too; ORMEX_BUILD_SETTINGS
// names another file, as an end-to-end build pointing at loopback fakes does.
const settingsFile = resolve(process.env.ORMEX_BUILD_SETTINGS ?? "host/manifest/build_settings.json");
const settingsText = readFileSync(settingsFile, "utf8");

// The front end is embedded in the host binary; the build output in dist/ is
// compressed into the asset table at host build time.
export default defineConfig({
  root: ".",
  base: "/",
  define: {
    "import.meta.env.VITE_ORMEX_BUILD_SETTINGS": JSON.stringify(settingsText),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    target: "es2022",
  },
});
