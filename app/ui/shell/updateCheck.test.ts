import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { createNodePlatform, type NodePlatform } from "../../platform/node";
import { startProductSite, type ProductSite } from "../testing/screenKit";
import { checkForUpdate, isNewerVersion } from "./updateCheck";

describe("isNewerVersion", () => {
  it.each([
    ["1.10.0", "1.9.9", true],
    ["1.2", "1.2.0", false],
    ["1.2.0-1", "1.2.0", true],
    ["1.2.0-beta", "1.2.0", false],
    ["2", "1.9.9", true],
    ["1.1.2", "1.1.2", false],
    ["1.1.1", "1.1.2", false],
    ["1.3rc1", "1.2.9", true],
    ["", "1.0.0", false],
    ["v2.0.0", "1.0.0", false],
  ])("%s over %s is %s", (candidate, current, newer) => {
    expect(isNewerVersion(candidate, current)).toBe(newer);
  });
});

describe("checkForUpdate", () => {
  let root: string;
  let p: NodePlatform;
  let site: ProductSite;
  beforeAll(async () => {
    site = await startProductSite();
  });
  afterAll(() => site.close());
  beforeEach(async () => {
    root = await mkdtemp(join(tmpdir(), "ormex-update-"));
    p = createNodePlatform({ root });
    site.requests.length = 0;
  });
  afterEach(() => rm(root, { recursive: true, force: true }));

  it.each([
    ["the running version with blanks around it", 200, JSON.stringify({ version: " 1.1.2 " })],
    ["an older version", 200, JSON.stringify({ version: "1.0.9", url: "https://x.test/dl" })],
    ["a missing feed", 404, JSON.stringify({ version: "9.9.9" })],
    ["a server failure", 500, ""],
    ["a body that is not JSON", 200, "<html>maintenance</html>"],
    ["a version that is not text", 200, JSON.stringify({ version: 2 })],
    ["no version", 200, JSON.stringify({ notes: "x" })],
    ["a JSON null", 200, "null"],
  ])("answers nothing for %s", async (_, status, body) => {
    site.answer = { status, body };
    await expect(checkForUpdate(p)).resolves.toBeNull();
  });

  it("asks for the feed without the cache and fills in the download page and notes", async () => {
    site.answer = { status: 200, body: JSON.stringify({ version: " 1.2.0 " }) };
    await expect(checkForUpdate(p)).resolves.toEqual({ latest: "1.2.0", current: "1.1.2", url: site.url, notes: "" });
    expect(site.requests.map((r) => [r.path, r.headers["cache-control"]])).toEqual([["/version.json", "no-cache"]]);

    site.answer = { status: 200, body: JSON.stringify({ version: "1.3.0", url: "https://dl.test/ormex-1.3.0", notes: "Faster boards" }) };
    await expect(checkForUpdate(p)).resolves.toEqual({
      latest: "1.3.0",
      current: "1.1.2",
      url: "https://dl.test/ormex-1.3.0",
      notes: "Faster boards",
    });
  });

  it("compares with 1.1.0 when the running version cannot be read, and never fails when the site is unreachable", async () => {
    site.answer = { status: 200, body: JSON.stringify({ version: "1.1.1" }) };
    const broken = { ...p, app: { ...p.app, getVersion: () => Promise.reject(new Error("no app info")) } };
    await expect(checkForUpdate(broken)).resolves.toMatchObject({ latest: "1.1.1", current: "1.1.0" });
    const offline = { ...p, http: { fetch: () => Promise.reject(new TypeError("Connection refused")) } };
    await expect(checkForUpdate(offline)).resolves.toBeNull();
  });
});
