import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { NodeHost } from "../platform/node";
import { CodexCredentials, NO_CODEX_LOGIN_STATUS } from "./codexCredentials";

let root = "";
let host: NodeHost;
let codex: CodexCredentials;

beforeEach(async () => {
  root = await mkdtemp(join(tmpdir(), "ormex-codex-"));
  host = new NodeHost({ root });
  const p = host.platformFor("main");
  codex = new CodexCredentials(() => p);
});
afterEach(async () => {
  await rm(root, { recursive: true, force: true });
});

async function writeAuth(text: string): Promise<void> {
  await mkdir(join(host.folders.home, ".codex"), { recursive: true });
  await writeFile(join(host.folders.home, ".codex", "auth.json"), text);
}

describe("OpenAI account credentials from the Codex command-line tool", () => {
  it("finds no login when the home folder has no Codex file", async () => {
    expect(await codex.resolveKey()).toBeNull();
    expect(await codex.statusDescription()).toBe(NO_CODEX_LOGIN_STATUS);
  });

  it.each([
    ["the key is null (a ChatGPT login)", JSON.stringify({ OPENAI_API_KEY: null, tokens: { access_token: "t" } })],
    ["the key is empty", JSON.stringify({ OPENAI_API_KEY: "" })],
    ["the key is blanks", JSON.stringify({ OPENAI_API_KEY: "  " })],
    ["the key is not text", JSON.stringify({ OPENAI_API_KEY: 1234 })],
    ["there is no key", JSON.stringify({ tokens: {} })],
    ["the file is not JSON", "OPENAI_API_KEY=sk-1"],
    ["the file is a list", '["sk-1"]'],
  ])("finds no login when %s", async (_name, text) => {
    await writeAuth(text);
    expect(await codex.resolveKey()).toBeNull();
    expect(await codex.statusDescription()).toBe(NO_CODEX_LOGIN_STATUS);
  });

  it("returns the key and shows only its last four characters", async () => {
    await writeAuth(JSON.stringify({ OPENAI_API_KEY: "sk-proj-secretpart-WXYZ", last_refresh: "2026-01-01T00:00:00Z" }));
    expect(await codex.resolveKey()).toBe("sk-proj-secretpart-WXYZ");
    const status = await codex.statusDescription();
    expect(status).toBe("✓ Signed in via Codex CLI (key …WXYZ)");
    expect(status).not.toContain("secretpart");
  });

  it("reads the file afresh at every call", async () => {
    await writeAuth(JSON.stringify({ OPENAI_API_KEY: "sk-first-1111" }));
    expect(await codex.resolveKey()).toBe("sk-first-1111");
    await writeAuth(JSON.stringify({ OPENAI_API_KEY: "sk-second-2222" }));
    expect(await codex.resolveKey()).toBe("sk-second-2222");
    await rm(join(host.folders.home, ".codex"), { recursive: true });
    expect(await codex.resolveKey()).toBeNull();
  });

  it("finds no login in a window that may not use the file service", async () => {
    await writeAuth(JSON.stringify({ OPENAI_API_KEY: "sk-1" }));
    const p = host.platformFor("settings-popup");
    expect(await new CodexCredentials(() => p).resolveKey()).toBeNull();
  });
});
