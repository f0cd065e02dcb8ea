import { mkdtemp, mkdir, readFile, rm, symlink, writeFile, readdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createNodePlatform } from "../platform/node";
import {
  listWorkspaceFiles,
  readWorkspaceFile,
  runWorkspaceCommand,
  workspaceFolder,
  writeWorkspaceFile,
  type WorkspaceRef,
} from "./workspace";

let root: string;
let ws: WorkspaceRef;
let folder: string;

beforeEach(async () => {
  root = await mkdtemp(join(tmpdir(), "ormex-ws-"));
  ws = { platform: createNodePlatform({ root }), companyId: "c1", employeeId: "e1" };
  folder = await workspaceFolder(ws);
});

afterEach(async () => {
  await rm(root, { recursive: true, force: true });
});

async function tree(dir: string, prefix = ""): Promise<string[]> {
  const out: string[] = [];
  for (const e of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const rel = prefix + e.name;
    if (e.isDirectory()) out.push(...(await tree(join(dir, e.name), rel + "/")));
    else out.push(rel);
  }
  return out.sort();
}

describe("workspace files", () => {
  it("lies under the data folder, per company and employee", async () => {
    const base = await ws.platform.path.baseDir("appData");
    expect(folder).toBe(join(base, "Ormex Workspaces", "c1", "e1"));
  });

  it.each([
    ["a//b/../c.txt", "a/c.txt"],
    ["reports\\2024\\summary.md", "reports/2024/summary.md"],
    ["./x.txt", "x.txt"],
  ])("writes %j inside the workspace as %s", async (path, inside) => {
    expect(await writeWorkspaceFile(ws, path, "hello")).toBe(`Wrote 5 characters to ${path}.`);
    expect(await tree(folder)).toEqual([inside]);
    expect(await readFile(join(folder, inside), "utf8")).toBe("hello");
  });

  it.each(["../../secret.txt", "/etc/x", "C:\\x.txt", "a/../../x", "\\\\server\\share\\x"])(
    "refuses %j and writes nothing anywhere",
    async (path) => {
      const before = await tree(root);
      const answer = await writeWorkspaceFile(ws, path, "x");
      expect(answer).toMatch(/^Error: the path ".*" is outside your workspace \(/);
      expect(await tree(root)).toEqual(before);
      expect(await readWorkspaceFile(ws, path)).toBe(answer);
      expect(await listWorkspaceFiles(ws, path)).toBe(answer);
    },
  );

  it("refuses to follow a symbolic link that points outside", async () => {
    const outside = join(root, "outside");
    await mkdir(outside);
    await writeFile(join(outside, "secret.txt"), "top secret");
    await mkdir(folder, { recursive: true });
    await symlink(outside, join(folder, "link"));
    await symlink(join(outside, "secret.txt"), join(folder, "file-link"));
    for (const path of ["link/secret.txt", "link/new.txt", "file-link"]) {
      const text = `Error: the path "${path}" goes through a symbolic link (${path.split("/")[0]}); links are not followed in your workspace.`;
      expect(await readWorkspaceFile(ws, path)).toBe(text);
      expect(await writeWorkspaceFile(ws, path, "overwritten")).toBe(text);
    }
    expect(await listWorkspaceFiles(ws, "link")).toMatch(/goes through a symbolic link/);
    expect(await readFile(join(outside, "secret.txt"), "utf8")).toBe("top secret");
    expect(await readdir(outside)).toEqual(["secret.txt"]);
  });

  it("refuses a workspace folder that was replaced by a link", async () => {
    const outside = join(root, "elsewhere");
    await mkdir(outside);
    await mkdir(join(folder, ".."), { recursive: true });
    await symlink(outside, folder);
    expect(await writeWorkspaceFile(ws, "a.txt", "x")).toMatch(/symbolic link \(your workspace folder\)/);
    expect(await readdir(outside)).toEqual([]);
  });

  it("counts characters in UTF-16 units", async () => {
    expect(await writeWorkspaceFile(ws, "e.txt", "123456789😀".slice(0, 11))).toBe("Wrote 11 characters to e.txt.");
  });

  it("refuses a path that names the workspace itself", async () => {
    expect(await writeWorkspaceFile(ws, ".", "x")).toMatch(/names your workspace folder itself/);
  });

  it("reads the first 20,000 characters, and a missing file as an error text", async () => {
    await writeWorkspaceFile(ws, "big.txt", "x".repeat(50000));
    expect(await readWorkspaceFile(ws, "big.txt")).toHaveLength(20000);
    expect(await readWorkspaceFile(ws, "nope\\missing.txt")).toBe("Error: file nope\\missing.txt not found or not readable.");
    expect(await readWorkspaceFile(ws, "")).toBe("Error: file  not found or not readable.");
  });

  it("does not create the workspace when reading", async () => {
    await readWorkspaceFile(ws, "a.txt");
    expect(await ws.platform.fs.exists(folder)).toBe(false);
    await listWorkspaceFiles(ws);
    expect(await ws.platform.fs.exists(folder)).toBe(true);
  });

  it("lists one level, folders with a slash, and (empty) for nothing", async () => {
    expect(await listWorkspaceFiles(ws)).toBe("(empty)");
    expect(await listWorkspaceFiles(ws, "missing")).toBe("(empty)");
    await writeWorkspaceFile(ws, "docs/readme.md", "r");
    await writeWorkspaceFile(ws, "a.txt", "a");
    expect((await listWorkspaceFiles(ws)).split("\n").sort()).toEqual(["a.txt", "docs/"]);
    expect(await listWorkspaceFiles(ws, "a.txt")).toBe("(empty)");
    expect(await listWorkspaceFiles(ws, "docs")).toBe("readme.md");
  });
});

describe("runWorkspaceCommand", () => {
  it("runs in a new workspace folder with the credentials in its environment only", async () => {
    const out = await runWorkspaceCommand(ws, 'pwd; printf "%s" "$GH_TOKEN"', new Map([["GH_TOKEN", "ghp_abc"]]));
    expect(out).toBe(`${folder}\nghp_abc`);
    expect(process.env.GH_TOKEN).toBeUndefined();
  });

  it("returns the host's text unchanged", async () => {
    expect(await runWorkspaceCommand(ws, "exit 3")).toBe("(command finished, exit 3)");
    expect(await runWorkspaceCommand(ws, 'echo "a b" > out.txt; echo hi')).toBe("hi\n");
    expect(await readFile(join(folder, "out.txt"), "utf8")).toBe("a b\n");
  });
});
