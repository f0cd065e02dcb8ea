import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { createNodePlatform, type NodePlatform } from "../platform/node";
import { openInBrowser } from "./openInBrowser";

let root = "";
let p: NodePlatform;

beforeEach(async () => {
  root = await mkdtemp(join(tmpdir(), "ormex-open-"));
  p = createNodePlatform({ root });
});
afterEach(async () => {
  vi.unstubAllGlobals();
  await rm(root, { recursive: true, force: true });
});

describe("openInBrowser", () => {
  it("opens a web address through the host's opener", async () => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    await openInBrowser(p, "https://example.com/auth?x=1");
    expect(p.host.opened).toEqual(["https://example.com/auth?x=1"]);
    expect(open).not.toHaveBeenCalled();
  });

  it("falls back to a new browsing context when the opener refuses the address", async () => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    await expect(openInBrowser(p, "file:///etc/passwd")).resolves.toBeUndefined();
    expect(p.host.opened).toEqual([]);
    expect(open).toHaveBeenCalledWith("file:///etc/passwd", "_blank", "noopener");
  });

  it("returns without an error when the fallback fails too", async () => {
    vi.stubGlobal("open", () => {
      throw new Error("blocked");
    });
    await expect(openInBrowser(p, "file:///x")).resolves.toBeUndefined();
  });
});
