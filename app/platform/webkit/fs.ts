// The file service over the host's fs.* calls.
import type { BaseDir, DirEntry, FsOptions, FsService } from "../types";
import { fromBase64 } from "./base64";
import { invoke } from "./bridge";

function at(path: string, opts?: FsOptions): Record<string, unknown> {
  return opts?.baseDir ? { path, baseDir: opts.baseDir } : { path };
}

export function createWebkitFs(): FsService {
  return {
    exists: (path, opts) => invoke<boolean>("fs.exists", at(path, opts)),
    async mkdir(path, opts) {
      await invoke("fs.mkdir", { ...at(path, opts), recursive: opts?.recursive ?? false });
    },
    readDir: (path, opts) => invoke<DirEntry[]>("fs.read_dir", at(path, opts)),
    async readFile(path, opts) {
      return fromBase64(await invoke<string>("fs.read_file", at(path, opts)));
    },
    readTextFile: (path, opts) => invoke<string>("fs.read_text", at(path, opts)),
    async readTextFileLines(path, opts) {
      const lines = await invoke<string[]>("fs.read_text_lines", at(path, opts));
      return (async function* () {
        yield* lines;
      })();
    },
    async writeTextFile(path, text, opts) {
      await invoke("fs.write_text", { ...at(path, opts), text });
    },
    async copyFile(from, to, opts?: { fromPathBaseDir?: BaseDir; toPathBaseDir?: BaseDir }) {
      const args: Record<string, unknown> = { from, to };
      if (opts?.fromPathBaseDir) args.fromBaseDir = opts.fromPathBaseDir;
      if (opts?.toPathBaseDir) args.toBaseDir = opts.toPathBaseDir;
      await invoke("fs.copy", args);
    },
    async remove(path, opts) {
      await invoke("fs.remove", { ...at(path, opts), recursive: opts?.recursive ?? false });
    },
  };
}
