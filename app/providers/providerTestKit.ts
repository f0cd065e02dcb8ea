// Shared set-up of the model client tests: the Node platform, a fake provider
// on loopback that every provider's address points at, settings with a key for
// every provider, and a pause that records instead of waiting.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { overrideBuildSettings } from "../buildSettings";
import { installPlatform } from "../platform";
import { createNodePlatform } from "../platform/node";
import { startFakeProvider, type FakeProvider } from "../../tests/fixtures/fakeProvider";
import { setAccountCredentialSource } from "./accountCredentials";
import type { ProviderSettings } from "./settings";

export interface ProviderTestKit {
  fake: FakeProvider;
  /** A key for every provider, the local Ollama server at the fake. */
  settings: ProviderSettings;
  /** The pauses asked for, in ms, since the last reset. */
  pauses: number[];
  /** A pause that records and returns at once. */
  sleep: (ms: number) => Promise<void>;
}

export function keyedSettings(fake: FakeProvider): ProviderSettings {
  return {
    anthropicKey: "sk-ant-test",
    anthropicAuthMode: "apikey",
    openaiKey: "sk-openai-test",
    openaiAuthMode: "apikey",
    geminiKey: "gem-test",
    xaiKey: "xai-test",
    openrouterKey: "or-test",
    ollamaBaseURL: fake.ollamaBaseURL,
    ollamaCloudKey: "oc-test",
  };
}

/** Call in a describe block: starts one fake for the block and resets it before each test. */
export function useProviderTestKit(): ProviderTestKit {
  const kit = { pauses: [] as number[] } as ProviderTestKit;
  let root = "";
  kit.sleep = async (ms: number) => {
    kit.pauses.push(ms);
  };
  beforeAll(async () => {
    root = await mkdtemp(join(tmpdir(), "ormex-providers-"));
    installPlatform(createNodePlatform({ root }));
    kit.fake = await startFakeProvider();
    overrideBuildSettings(kit.fake.buildSettings());
  });
  beforeEach(() => {
    kit.fake.reset();
    kit.pauses.length = 0;
    kit.settings = keyedSettings(kit.fake);
    setAccountCredentialSource(null);
  });
  afterAll(async () => {
    overrideBuildSettings(null);
    setAccountCredentialSource(null);
    await kit.fake?.close();
    if (root) await rm(root, { recursive: true, force: true });
  });
  return kit;
}
