// Model calls in account mode with the sign-ins' own credential sources: the
// Anthropic account signed in through its real flow, the Codex file in the
// platform's home folder.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";

import { step } from "../../tests/fixtures/fakeProvider";
import { useProviderTestKit } from "../../tests/fixtures/provider/kit";
import { overrideBuildSettings } from "../buildSettings";
import { platform } from "../platform";
import type { NodePlatform } from "../platform/node";
import { setAccountCredentialSource, signInCredentialSource } from "./accountCredentials";
import { NOT_SIGNED_IN_TEXT } from "./anthropic";
import { AnthropicAccountSignIn, AnthropicOAuth } from "./anthropicAccount";
import { callModel } from "./client";
import { ProviderError } from "./errors";
import { NO_CODEX_LOGIN_TEXT } from "./openaiCompatible";
import { startFakeSignInServer, type FakeSignInServer } from "./testing/fakeSignInServer";

const kit = useProviderTestKit();
let signIn: FakeSignInServer;
const hello = [{ role: "user" as const, text: "Hello" }];

beforeAll(async () => {
  signIn = await startFakeSignInServer();
  const { anthropicConsoleURL, anthropicSignInURL, anthropicOAuthClientId } = signIn.buildSettings();
  overrideBuildSettings({ ...kit.fake.buildSettings(), anthropicConsoleURL, anthropicSignInURL, anthropicOAuthClientId });
});
afterAll(async () => {
  await signIn.close();
});
beforeEach(() => {
  // The kit leaves no account credential; these tests use the application's own.
  setAccountCredentialSource(signInCredentialSource);
});

const host = () => (platform() as NodePlatform).host;

async function missingKey(call: Promise<unknown>, message: string): Promise<void> {
  const error = await call.catch((e: unknown) => e);
  expect(error).toBeInstanceOf(ProviderError);
  expect(error).toMatchObject({ kind: "missingKey", message });
}

describe("account mode", () => {
  it("sends the signed-in Anthropic account's token, and after sign-out in any window raises the missing-key error", async () => {
    const settings = { ...kit.settings, anthropicAuthMode: "account" as const };
    await missingKey(callModel("anthropic", "m", settings, "S", hello), NOT_SIGNED_IN_TEXT);

    await AnthropicOAuth.beginAuthorization();
    const opened = host().opened;
    await AnthropicOAuth.completeAuthorization(signIn.approveAnthropic(opened[opened.length - 1]));

    kit.fake.enqueue(step.text("Hi."));
    await callModel("anthropic", "m", settings, "S", hello);
    const token = kit.fake.requests[0].headers.authorization?.replace(/^Bearer /, "") ?? "";
    expect(signIn.isValidAccessToken(token)).toBe(true);
    expect(kit.fake.requests[0].headers["x-api-key"]).toBeUndefined();

    const otherWindow = host().platformFor("company-acme");
    await new AnthropicAccountSignIn({ platform: () => otherWindow }).signOut();
    await missingKey(callModel("anthropic", "m", settings, "S", hello), NOT_SIGNED_IN_TEXT);
    expect(kit.fake.requests).toHaveLength(1);
  });

  it("sends the Codex file's key for OpenAI, and raises the Codex missing-key error when its key is null", async () => {
    const settings = { ...kit.settings, openaiAuthMode: "account" as const };
    const folder = join(host().folders.home, ".codex");
    await mkdir(folder, { recursive: true });
    await writeFile(join(folder, "auth.json"), JSON.stringify({ OPENAI_API_KEY: "sk-codex-1234" }));
    kit.fake.enqueue(step.text("Hi."));
    await callModel("openai", "gpt-5", settings, "S", hello);
    expect(kit.fake.requests[0].headers.authorization).toBe("Bearer sk-codex-1234");

    await writeFile(join(folder, "auth.json"), JSON.stringify({ OPENAI_API_KEY: null }));
    await missingKey(callModel("openai", "gpt-5", settings, "S", hello), NO_CODEX_LOGIN_TEXT);
  });
});
