import { readFile, writeFile, mkdir } from "node:fs/promises";
import { join } from "node:path";

import type { BuildSettings } from "../buildSettings";
import { isProtectedText } from "../platform/constants";
import { NodeHost, type NodePlatform } from "../platform/node";
import type { Platform } from "../platform/types";
import {
  AnthropicAccountSignIn,
  ANTHROPIC_OAUTH_SCOPE,
  EMPTY_CODE_TEXT,
  NOT_SIGNED_IN_STATUS,
  SIGNED_IN_TEXT,
  START_FIRST_TEXT,
  UNEXPECTED_ANSWER_TEXT,
} from "./anthropicAccount";
import { TOKEN_FILE_PATH } from "./anthropicTokenFile";
import { FAKE_CLIENT_ID, jsonReaderMessage, signInServerPerFile, type FakeSignInServer } from "./testing/fakeSignInServer";

const T0 = Date.UTC(2026, 2, 1, 9, 0, 0);

let host: NodeHost;
let fake: FakeSignInServer;
let settings: BuildSettings;
let clock = T0;

signInServerPerFile((env) => {
  ({ host, fake, settings } = env);
  clock = T0;
});

/** The sign-in as the window `label` runs it; `wrap` may swap services of its platform. */
function windowOf(label = "main", wrap: (p: NodePlatform) => Platform = (p) => p) {
  const p = wrap(host.platformFor(label));
  return new AnthropicAccountSignIn({ platform: () => p, now: () => clock, settings: () => settings });
}

const tokenFile = () => join(host.folders.appData, TOKEN_FILE_PATH);
const fileText = () => readFile(tokenFile(), "utf8");
const opened = () => host.opened[host.opened.length - 1];
const tokenRequests = () => fake.requests.filter((r) => r.path.endsWith("/v1/oauth/token"));

async function signIn(signInOf: AnthropicAccountSignIn): Promise<void> {
  await signInOf.beginAuthorization();
  await signInOf.completeAuthorization(fake.approveAnthropic(opened()));
}

async function storedRecord(): Promise<{ accessToken: string; refreshToken: string; expiresAt: number }> {
  const p = host.platformFor("main");
  const stored = JSON.parse(await fileText());
  return {
    accessToken: await p.secrets.reveal(stored.accessToken),
    refreshToken: await p.secrets.reveal(stored.refreshToken),
    expiresAt: stored.expiresAt,
  };
}

async function writeClearFile(record: object): Promise<void> {
  await mkdir(join(host.folders.appData, "Ormex"), { recursive: true });
  await writeFile(tokenFile(), JSON.stringify(record));
}

function failingWrite(p: NodePlatform): Platform {
  return { ...p, fs: { ...p.fs, writeTextFile: async () => Promise.reject(new Error("No space left on device (os error 28)")) } };
}

describe("beginning the sign-in", () => {
  it("opens Anthropic's authorization page with the PKCE query in its order", async () => {
    await windowOf().beginAuthorization();
    expect(host.opened).toHaveLength(1);
    const url = new URL(opened());
    expect(url.origin + url.pathname).toBe(`${settings.anthropicSignInURL}/oauth/authorize`);
    expect([...url.searchParams.keys()]).toEqual([
      "code",
      "client_id",
      "response_type",
      "redirect_uri",
      "scope",
      "code_challenge",
      "code_challenge_method",
      "state",
    ]);
    const q = Object.fromEntries(url.searchParams);
    expect(q).toMatchObject({
      code: "true",
      client_id: FAKE_CLIENT_ID,
      response_type: "code",
      redirect_uri: `${settings.anthropicConsoleURL}/oauth/code/callback`,
      scope: ANTHROPIC_OAUTH_SCOPE,
      code_challenge_method: "S256",
    });
    expect(q.code_challenge).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(q.state).toMatch(/^[A-Za-z0-9_-]{22}$/);
    // Form encoding: the blanks of the scope travel as "+".
    expect(opened()).toContain("scope=org%3Acreate_api_key+user%3Aprofile+user%3Ainference");
  });
});

describe("completing the sign-in", () => {
  it("exchanges the pasted code and writes the token file with both tokens protected", async () => {
    const w = windowOf();
    await w.beginAuthorization();
    const pasted = fake.approveAnthropic(opened());
    const [code, state] = pasted.split("#");
    await w.completeAuthorization(pasted);

    const [request] = tokenRequests();
    expect(request.headers["content-type"]).toBe("application/json");
    const body = JSON.parse(request.text);
    expect(Object.keys(body)).toEqual(["grant_type", "code", "state", "client_id", "redirect_uri", "code_verifier"]);
    expect(body).toMatchObject({
      grant_type: "authorization_code",
      code,
      state,
      client_id: FAKE_CLIENT_ID,
      redirect_uri: `${settings.anthropicConsoleURL}/oauth/code/callback`,
    });

    const text = await fileText();
    const stored = JSON.parse(text);
    expect(text).toBe(JSON.stringify(stored)); // compact
    expect(Object.keys(stored)).toEqual(["accessToken", "refreshToken", "expiresAt"]);
    expect(isProtectedText(stored.accessToken) && isProtectedText(stored.refreshToken)).toBe(true);
    const record = await storedRecord();
    expect(fake.isValidAccessToken(record.accessToken)).toBe(true);
    expect(text).not.toContain(record.accessToken);
    expect(text).not.toContain(record.refreshToken);
    expect(record.expiresAt).toBe(T0 + 28_800_000);

    expect(await w.validAccessToken()).toBe(record.accessToken);
    expect(await w.statusDescription()).toBe(SIGNED_IN_TEXT);
    // The pending sign-in is used up.
    expect(w.hasPendingSignIn()).toBe(false);
    await expect(w.completeAuthorization(pasted)).rejects.toThrow(START_FIRST_TEXT);
  });

  it.each([
    ["trims blanks around the pasted text", (code: string, state: string) => `  \n${code}#${state}\t `, "pasted"],
    ["sends the pending state when none is pasted", (code: string) => code, "pending"],
    ["sends the pending state when the pasted one is empty", (code: string) => `${code}#`, "pending"],
    ["ignores what follows a second #", (code: string, state: string) => `${code}#${state}#extra`, "pasted"],
  ])("%s", async (_name, paste, stateFrom) => {
    const w = windowOf();
    await w.beginAuthorization();
    const pendingState = new URL(opened()).searchParams.get("state");
    const [code, state] = fake.approveAnthropic(opened()).split("#");
    await w.completeAuthorization(paste(code, state));
    const body = JSON.parse(tokenRequests()[0].text);
    expect(body.code).toBe(code);
    expect(body.state).toBe(stateFrom === "pending" ? pendingState : state);
    expect(w.hasPendingSignIn()).toBe(false);
  });

  it.each([
    ["a text beginning with #", "#state"],
    ["an empty text", ""],
    ["blanks only", "   "],
  ])("refuses %s as an empty code without asking Anthropic", async (_name, pasted) => {
    const w = windowOf();
    await w.beginAuthorization();
    await expect(w.completeAuthorization(pasted)).rejects.toThrow(EMPTY_CODE_TEXT);
    expect(fake.requests).toHaveLength(0);
    expect(w.hasPendingSignIn()).toBe(true);
  });

  it("asks to start first when this window began no sign-in, even if another window did", async () => {
    const main = windowOf("main");
    const other = windowOf("company-acme");
    await main.beginAuthorization();
    const pasted = fake.approveAnthropic(opened());
    await expect(other.completeAuthorization(pasted)).rejects.toThrow(START_FIRST_TEXT);
    expect(fake.requests).toHaveLength(0);
    // The window that began it still can finish, and the other window then uses the shared file.
    await main.completeAuthorization(pasted);
    expect(await other.validAccessToken()).toBe((await storedRecord()).accessToken);
  });

  it("beginning again replaces the verifier: the first page's code is refused without showing it", async () => {
    const w = windowOf();
    await w.beginAuthorization();
    const first = fake.approveAnthropic(opened());
    await w.beginAuthorization();
    const second = fake.approveAnthropic(opened());

    const error = await w.completeAuthorization(first).then(() => null, (e: Error) => e);
    expect(error?.message).toMatch(/^Anthropic sign-in failed: \{"error":"invalid_grant"/);
    // The endpoint quoted the verifier it was sent; the owner sees it masked.
    const { code_verifier: verifier } = JSON.parse(tokenRequests()[0].text);
    expect(error?.message).toBe('Anthropic sign-in failed: {"error":"invalid_grant","error_description":"Invalid code_verifier •••"}');
    expect(error?.message).not.toContain(verifier);
    await expect(fileText()).rejects.toThrow();

    await w.completeAuthorization(second);
    expect(fake.isValidAccessToken((await storedRecord()).accessToken)).toBe(true);
  });

  const long = `{"error":"server_error","error_description":"${"x".repeat(1000)}"}`;
  it.each([
    ["a refused exchange gives the first 300 characters", { status: 400, text: long }, `Anthropic sign-in failed: ${long.slice(0, 300)}`],
    ["an answer that is not JSON gives the JSON reader's message", { text: "<html>oops</html>", contentType: "text/html" }, jsonReaderMessage("<html>oops</html>")],
    ["an answer without a refresh token", { text: '{"access_token":"a"}' }, UNEXPECTED_ANSWER_TEXT],
    ["an answer with an empty access token", { text: '{"access_token":"","refresh_token":"r"}' }, UNEXPECTED_ANSWER_TEXT],
    ["an answer that is a list", { text: "[]" }, UNEXPECTED_ANSWER_TEXT],
  ])("%s, and keeps the pending sign-in", async (_name, answer, message) => {
    const w = windowOf();
    await w.beginAuthorization();
    const pasted = fake.approveAnthropic(opened());
    fake.answerNext("token", answer);
    await expect(w.completeAuthorization(pasted)).rejects.toThrow(message);
    expect(w.hasPendingSignIn()).toBe(true);
    await expect(fileText()).rejects.toThrow();
    // Paste again: the code was not used up by the scripted answer.
    await w.completeAuthorization(pasted);
    expect(w.hasPendingSignIn()).toBe(false);
  });

  it("masks the pasted code in a refusal that quotes it, within the 300 characters", async () => {
    const w = windowOf();
    await w.beginAuthorization();
    const [code] = fake.approveAnthropic(opened()).split("#");
    fake.answerNext("token", { status: 400, text: `{"error":"invalid_grant","error_description":"code ${code} expired"}` });
    const error: Error = await w.completeAuthorization(code).catch((e) => e);
    expect(error.message).toBe('Anthropic sign-in failed: {"error":"invalid_grant","error_description":"code ••• expired"}');
  });

  it("gives a token valid for one hour when the answer has no expires_in", async () => {
    fake.expiresIn = null;
    await signIn(windowOf());
    expect((await storedRecord()).expiresAt).toBe(T0 + 3_600_000);
  });

  it("fails with the file service's error when the token file cannot be written, keeping the pending sign-in", async () => {
    const w = windowOf("main", failingWrite);
    await w.beginAuthorization();
    await expect(w.completeAuthorization(fake.approveAnthropic(opened()))).rejects.toThrow("No space left on device (os error 28)");
    expect(w.hasPendingSignIn()).toBe(true);
    await expect(fileText()).rejects.toThrow();
  });
});

describe("the access token in use", () => {
  it("is nothing when signed out", async () => {
    const w = windowOf();
    expect(await w.validAccessToken()).toBeNull();
    expect(await w.statusDescription()).toBe(NOT_SIGNED_IN_STATUS);
    expect(fake.requests).toHaveLength(0);
  });

  it.each([
    ["refreshes a token that expires in 119 s", 119_000, true],
    ["uses a token that expires in 121 s as it is", 121_000, false],
  ])("%s", async (_name, remainingMs, refreshed) => {
    const w = windowOf();
    await signIn(w);
    const before = await storedRecord();
    clock = before.expiresAt - remainingMs;
    const token = await w.validAccessToken();
    if (!refreshed) {
      expect(token).toBe(before.accessToken);
      expect(tokenRequests()).toHaveLength(1);
      return;
    }
    const refresh = tokenRequests()[1];
    expect(refresh.text).toBe(
      JSON.stringify({ grant_type: "refresh_token", refresh_token: before.refreshToken, client_id: FAKE_CLIENT_ID }),
    );
    const after = await storedRecord();
    expect(token).toBe(after.accessToken);
    expect(after.accessToken).not.toBe(before.accessToken);
    expect(after.refreshToken).not.toBe(before.refreshToken);
    expect(after.expiresAt).toBe(clock + 28_800_000);
  });

  it("counts as signed out when Anthropic refuses the refresh, leaving the file as it was", async () => {
    const w = windowOf();
    await signIn(w);
    const before = await fileText();
    clock += 28_800_000;
    fake.answerNext("token", { status: 400, text: '{"error":"invalid_grant"}' });
    expect(await w.validAccessToken()).toBeNull();
    expect(await fileText()).toBe(before);
  });

  it("counts as signed out when the refreshed tokens cannot be written, leaving the file as it was", async () => {
    await signIn(windowOf());
    const before = await fileText();
    clock += 28_800_000;
    const w = windowOf("main", failingWrite);
    expect(await w.validAccessToken()).toBeNull();
    expect(tokenRequests()).toHaveLength(2);
    expect(await fileText()).toBe(before);
  });

  it("reads a file with the tokens in clear text and protects them at its next write", async () => {
    const pair = fake.issueTokens();
    await writeClearFile({ ...pair, expiresAt: T0 + 600_000 });
    const w = windowOf();
    expect(await w.validAccessToken()).toBe(pair.accessToken);
    expect(JSON.parse(await fileText()).accessToken).toBe(pair.accessToken); // read unchanged

    clock = T0 + 600_000;
    const token = await w.validAccessToken();
    expect(fake.isValidAccessToken(token ?? "")).toBe(true);
    const text = await fileText();
    expect(isProtectedText(JSON.parse(text).refreshToken)).toBe(true);
    expect(text).not.toContain(token);
  });

  it.each([
    ["not JSON", "{accessToken"],
    ["a list", "[]"],
    ["no refresh token", JSON.stringify({ accessToken: "a", expiresAt: T0 + 600_000 })],
    ["a damaged protected text", JSON.stringify({ accessToken: "ormex-secret:v1:AAAA", refreshToken: "r", expiresAt: T0 + 600_000 })],
  ])("counts a token file holding %s as none", async (_name, text) => {
    await mkdir(join(host.folders.appData, "Ormex"), { recursive: true });
    await writeFile(tokenFile(), text);
    const w = windowOf();
    expect(await w.validAccessToken()).toBeNull();
    expect(await w.statusDescription()).toBe(NOT_SIGNED_IN_STATUS);
    expect(fake.requests).toHaveLength(0);
  });

  it("refreshes a token whose expiry is missing rather than trusting it", async () => {
    const pair = fake.issueTokens();
    await writeClearFile({ accessToken: pair.accessToken, refreshToken: pair.refreshToken });
    const token = await windowOf().validAccessToken();
    expect(token).not.toBe(pair.accessToken);
    expect(fake.isValidAccessToken(token ?? "")).toBe(true);
  });

  it("makes one refresh for calls of a window that find the token expiring at the same time", async () => {
    const w = windowOf();
    await signIn(w);
    clock += 28_800_000;
    const release = fake.hold();
    const calls = [w.validAccessToken(), w.validAccessToken(), w.validAccessToken()];
    await vi.waitFor(() => expect(tokenRequests()).toHaveLength(2));
    release();
    const tokens = await Promise.all(calls);
    expect(tokenRequests()).toHaveLength(2);
    expect(new Set(tokens).size).toBe(1);
    expect(tokens[0]).toBe((await storedRecord()).accessToken);
  });

  it("does not bring a signed-out account back when a refresh was under way", async () => {
    const w = windowOf();
    await signIn(w);
    clock += 28_800_000;
    const release = fake.hold();
    const call = w.validAccessToken();
    await vi.waitFor(() => expect(tokenRequests()).toHaveLength(2));
    await w.signOut();
    release();
    expect(await call).toBeNull();
    await expect(fileText()).rejects.toThrow();
  });
});

describe("signing out", () => {
  it("removes the token file for every window and keeps the pending sign-in", async () => {
    const main = windowOf("main");
    const other = windowOf("company-acme");
    await signIn(main);
    expect(await other.statusDescription()).toBe(SIGNED_IN_TEXT);

    await main.beginAuthorization();
    await other.signOut();
    await expect(fileText()).rejects.toThrow();
    expect(await main.validAccessToken()).toBeNull();
    expect(await other.statusDescription()).toBe(NOT_SIGNED_IN_STATUS);

    expect(main.hasPendingSignIn()).toBe(true);
    await main.completeAuthorization(fake.approveAnthropic(opened()));
    expect(await other.validAccessToken()).toBe((await storedRecord()).accessToken);
  });

  it("ignores a missing token file", async () => {
    await expect(windowOf().signOut()).resolves.toBeUndefined();
  });
});
