// The model client's own cost: calls through callModel against the fake
// provider (a separate process answering at once), side by side with plain
// fetches of the very same request bodies, in one run.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { overrideBuildSettings } from "../../app/buildSettings";
import { installPlatform, platform } from "../../app/platform";
import { createNodePlatform } from "../../app/platform/node";
import { anthropicRequestBody } from "../../app/providers/anthropic";
import { callModel } from "../../app/providers/client";
import { CONVERSATION, SYSTEM, TOOLS } from "../../tests/fixtures/provider/conversation";
import { openAIRequestBody } from "../../app/providers/openaiCompatible";
import type { ProviderSettings } from "../../app/providers/settings";
import { connectFakeProvider } from "../../tests/fixtures/provider/remote";

export interface BenchResult {
  calls: number;
  callModelMs: number;
  platformFetchMs: number;
  globalFetchMs: number;
}

type Variant = "callModel" | "platformFetch" | "globalFetch";

const ANSWER = { kind: "reply", text: "Done. The notes say to ship it on Monday.", usage: { input: 812, output: 14 } } as const;

export async function runModelClientBench(fakeURL: string, calls = 2000): Promise<BenchResult> {
  const root = await mkdtemp(join(tmpdir(), "ormex-bench-"));
  installPlatform(createNodePlatform({ root }));
  const fake = connectFakeProvider(fakeURL);
  overrideBuildSettings(fake.buildSettings());
  await fake.setFallback(ANSWER);

  const settings: ProviderSettings = {
    anthropicKey: "sk-ant-bench",
    anthropicAuthMode: "apikey",
    openaiKey: "sk-openai-bench",
    openaiAuthMode: "apikey",
    geminiKey: "",
    xaiKey: "",
    openrouterKey: "",
    ollamaBaseURL: fake.ollamaBaseURL,
    ollamaCloudKey: "",
  };

  // Half the calls for each mapping. The baseline sends what callModel sends,
  // to the same addresses with the same headers, and parses the answer.
  const targets: { provider: "anthropic" | "openai"; model: string; url: string; headers: Record<string, string>; body: unknown }[] = [
    {
      provider: "anthropic",
      model: "claude-sonnet-5",
      url: `${fake.buildSettings().anthropicApiURL}/v1/messages`,
      headers: { "Content-Type": "application/json", "anthropic-version": "2023-06-01", "x-api-key": settings.anthropicKey },
      body: anthropicRequestBody("claude-sonnet-5", SYSTEM, CONVERSATION, TOOLS),
    },
    {
      provider: "openai",
      model: "gpt-5.1",
      url: `${fake.buildSettings().openaiApiURL}/v1/chat/completions`,
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${settings.openaiKey}` },
      body: openAIRequestBody("gpt-5.1", SYSTEM, CONVERSATION, TOOLS),
    },
  ];

  const one = async (variant: Variant, i: number): Promise<void> => {
    const t = targets[i % 2];
    if (variant === "callModel") {
      const reply = await callModel(t.provider, t.model, settings, SYSTEM, CONVERSATION, TOOLS);
      if (reply.text === "") throw new Error("empty reply");
      return;
    }
    const fetch = variant === "platformFetch" ? platform().http.fetch : globalThis.fetch;
    const res = await fetch(t.url, { method: "POST", headers: t.headers, body: JSON.stringify(t.body) });
    const answer = JSON.parse(await res.text()) as { content?: unknown; choices?: unknown };
    if (!res.ok || (!answer.content && !answer.choices)) throw new Error(`bad answer ${res.status}`);
  };

  const variants: Variant[] = ["callModel", "platformFetch", "globalFetch"];
  const totals: Record<Variant, number> = { callModel: 0, platformFetch: 0, globalFetch: 0 };
  const run = async (n: number, record: boolean): Promise<void> => {
    for (let i = 0; i < n; i++) {
      // One call of each variant in turn, the order rotating, so drift and
      // noise of the machine fall on all three alike.
      for (let k = 0; k < variants.length; k++) {
        const v = variants[(k + i) % variants.length];
        const start = performance.now();
        await one(v, i);
        if (record) totals[v] += performance.now() - start;
      }
      // The fake keeps every request; keep its memory flat.
      if (i % 250 === 249) await resetFake();
    }
  };
  const resetFake = async () => {
    await fake.reset();
    await fake.setFallback(ANSWER);
  };

  await run(200, false); // warm-up: connections, JIT
  await resetFake();
  await run(calls, true);

  overrideBuildSettings(null);
  await rm(root, { recursive: true, force: true });
  return { calls, callModelMs: totals.callModel, platformFetchMs: totals.platformFetch, globalFetchMs: totals.globalFetch };
}
