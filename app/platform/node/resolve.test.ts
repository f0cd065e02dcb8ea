// The Node resolver against a real folder tree with links: a table of paths
// and where they land, and random paths checked against the kernel's own
// answer, so that no path the scope admits can land elsewhere. Paths are put
// together by hand: node:path would fold their ".." away before the resolver.
import * as fs from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { resolveEntry, resolvePath } from "./resolve";

let base: string;

beforeEach(async () => {
  base = await fs.realpath(await fs.mkdtemp(join(tmpdir(), "ormex-resolve-")));
  for (const dir of ["allowed", "allowed/in", "outside"]) await fs.mkdir(join(base, dir));
  await fs.writeFile(join(base, "allowed/in/f"), "in");
  await fs.writeFile(join(base, "allowed/file"), "file");
  await fs.writeFile(join(base, "outside/secret"), "secret");
  await fs.symlink(join(base, "outside"), join(base, "allowed/out"));
  await fs.symlink("../outside", join(base, "allowed/rel"));
  await fs.symlink("in", join(base, "allowed/lin"));
  await fs.symlink(join(base, "outside/new"), join(base, "allowed/dang"));
});

afterEach(async () => {
  await fs.rm(base, { recursive: true, force: true });
});

/** No component of a resolved path may be a link: the kernel would follow it. */
async function expectNoLinkIn(resolved: string, input: string): Promise<void> {
  let prefix = "";
  for (const part of resolved.split("/").slice(1)) {
    expect([".", "..", ""], `${input} → ${resolved}`).not.toContain(part);
    prefix += "/" + part;
    const st = await fs.lstat(prefix).catch(() => null);
    expect(st?.isSymbolicLink() ?? false, `${input} → ${resolved}`).toBe(false);
  }
}

describe("resolving paths against a tree with links", () => {
  it.each([
    ["allowed/x/../out", "outside"],
    ["allowed/x/../out/x", "outside/x"],
    ["allowed/x/y/../../out/secret", "outside/secret"],
    ["allowed/x/../rel/secret", "outside/secret"],
    ["allowed/x/../lin/f", "allowed/in/f"],
    ["allowed/x/../dang", "outside/new"],
    ["allowed/file/../out", "outside"],
    ["allowed//./in/../out", "outside"],
    ["allowed/lin/../out", "outside"],
    ["allowed/x/y", "allowed/x/y"],
  ])("%s lands on %s", async (path, lands) => {
    expect(await resolvePath(`${base}/${path}`)).toBe(`${base}/${lands}`);
  });

  it.each([
    ["allowed/x/../out", "allowed/out"],
    ["allowed/x/../out/x", "outside/x"],
    ["allowed/dang", "allowed/dang"],
  ])("the entry %s is %s", async (path, lands) => {
    expect(await resolveEntry(`${base}/${path}`)).toBe(`${base}/${lands}`);
  });

  it("random paths hold no link once resolved and agree with realpath and lstat", async () => {
    const names = ["in", "out", "rel", "lin", "dang", "file", "f", "secret", "x", "y", "..", ".", "allowed", "outside"];
    let seed = 18;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    for (let round = 0; round < 300; round++) {
      let input = join(base, "allowed");
      const length = 1 + (next() % 6);
      for (let i = 0; i < length; i++) input += "/" + names[next() % names.length];

      const resolved = await resolvePath(input);
      await expectNoLinkIn(resolved, input);
      const real = await fs.realpath(input).catch(() => null);
      if (real !== null) expect(resolved, input).toBe(real);

      const last = input.slice(input.lastIndexOf("/") + 1);
      if (last === "." || last === "..") continue;
      const entry = await resolveEntry(input);
      await expectNoLinkIn(entry.slice(0, entry.lastIndexOf("/")), input);
      const seen = await fs.lstat(input).catch(() => null);
      if (seen !== null) {
        const found = await fs.lstat(entry);
        expect([found.dev, found.ino], `${input} → ${entry}`).toEqual([seen.dev, seen.ino]);
      }
    }
  });
});
