import { describe, expect, it } from "vitest";
import { normaliseWorkspacePath, workspaceRoot } from "./workspacePaths";

describe("normaliseWorkspacePath", () => {
  it.each([
    ["notes/a.md", "notes/a.md"],
    ["a//b/../c.txt", "a/c.txt"],
    ["reports\\2024\\summary.md", "reports/2024/summary.md"],
    ["./x/./y", "x/y"],
    ["a/b/../../c", "c"],
    ["", ""],
    [".", ""],
    ["dir/", "dir"],
    ["C_drive/x", "C_drive/x"],
    ["..file", "..file"],
  ])("keeps %j inside as %j", (path, inside) => {
    expect(normaliseWorkspacePath(path)).toEqual({ ok: true, segments: inside === "" ? [] : inside.split("/") });
  });

  it.each([
    ["../../secret.txt", `".." climbs above the workspace`],
    ["a/../../b", `".." climbs above the workspace`],
    ["..\\x", `".." climbs above the workspace`],
    ["..", `".." climbs above the workspace`],
    ["/etc/x", "absolute paths are not allowed"],
    ["\\\\server\\share\\x", "absolute paths are not allowed"],
    ["\\Windows\\x", "absolute paths are not allowed"],
    ["C:\\Windows\\win.ini", "drive letters are not allowed"],
    ["c:/x", "drive letters are not allowed"],
    ["D:x", "drive letters are not allowed"],
  ])("refuses %j", (path, why) => {
    expect(normaliseWorkspacePath(path)).toEqual({
      ok: false,
      error: `Error: the path "${path}" is outside your workspace (${why}). Use a path relative to your workspace, like notes/todo.md.`,
    });
  });
});

describe("workspaceRoot", () => {
  it("places the folder under the company and the employee", () => {
    expect(workspaceRoot("c1", "e1")).toBe("Ormex Workspaces/c1/e1");
  });

  it.each([["..", "e"], ["c", "../x"], ["c", "a/b"], ["", "e"], ["c", "C:"]])("refuses the ids %j / %j", (c, e) => {
    expect(() => workspaceRoot(c, e)).toThrow(/Invalid workspace owner/);
  });
});
