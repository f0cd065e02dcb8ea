import type { BuildSettings } from "../buildSettings";
import { NodeHost } from "../platform/node";
import {
  isOpenRouterCallback,
  NO_CODE_TEXT,
  NO_KEY_TEXT,
  NOT_STARTED_TEXT,
  OPENROUTER_CALLBACK_URL,
  OpenRouterKeyExchange,
} from "./openRouterOAuth";
import { jsonReaderMessage, signInServerPerFile, type FakeSignInServer } from "./testing/fakeSignInServer";
import { closedPortURL } from "../../tests/fixtures/fakeProvider";

let host: NodeHost;
let fake: FakeSignInServer;
let settings: BuildSettings;

signInServerPerFile((env) => ({ host, fake, settings } = env));

function windowOf(label = "main", over: Partial<BuildSettings> = {}) {
  const p = host.platformFor(label);
  return new OpenRouterKeyExchange({ platform: () => p, settings: () => ({ ...settings, ...over }) });
}

const opened = () => host.opened[host.opened.length - 1];
const keyRequests = () => fake.requests.filter((r) => r.path.endsWith("/api/v1/auth/keys"));
const codeOf = (link: string) => new URL(link).searchParams.get("code") ?? "";

async function begun(label = "main"): Promise<{ w: OpenRouterKeyExchange; link: string }> {
  const w = windowOf(label);
  await w.beginAuthorization();
  return { w, link: fake.approveOpenRouter(opened()) };
}

describe("OpenRouter sign-in", () => {
  it("opens OpenRouter's page and exchanges the callback's code for a key", async () => {
    const w = windowOf();
    expect(w.callbackURL).toBe(OPENROUTER_CALLBACK_URL);
    await w.beginAuthorization();
    const url = new URL(opened());
    expect(url.origin + url.pathname).toBe(`${settings.openrouterURL}/auth`);
    expect([...url.searchParams.keys()]).toEqual(["callback_url", "code_challenge", "code_challenge_method"]);
    expect(opened()).toContain("?callback_url=zozaredu%3A%2F%2Fopenrouter&code_challenge=");
    expect(url.searchParams.get("code_challenge_method")).toBe("S256");

    const link = fake.approveOpenRouter(opened());
    expect(isOpenRouterCallback(link)).toBe(true);
    const key = await w.handleCallback(link);
    expect(key).toMatch(/^sk-or-v1-/);

    const [request] = keyRequests();
    expect(request.headers["content-type"]).toBe("application/json");
    const body = JSON.parse(request.text);
    expect(Object.keys(body)).toEqual(["code", "code_verifier", "code_challenge_method"]);
    expect(body.code).toBe(codeOf(link));
    expect(body.code_challenge_method).toBe("S256");
    expect(w.hasPendingSignIn()).toBe(false);
  });

  it("refuses the same callback delivered a second time as not started here", async () => {
    const { w, link } = await begun();
    await w.handleCallback(link);
    await expect(w.handleCallback(link)).rejects.toThrow(NOT_STARTED_TEXT);
    expect(keyRequests()).toHaveLength(1);
  });

  it("exchanges a callback delivered twice at once only once", async () => {
    const { w, link } = await begun();
    const release = fake.hold();
    const first = w.handleCallback(link);
    await vi.waitFor(() => expect(keyRequests()).toHaveLength(1));
    await expect(w.handleCallback(link)).rejects.toThrow(NOT_STARTED_TEXT);
    release();
    expect(await first).toMatch(/^sk-or-v1-/);
    expect(keyRequests()).toHaveLength(1);
  });

  it.each([
    ["no query", "zozaredu://openrouter"],
    ["an empty code", "zozaredu://openrouter?code="],
    ["another parameter only", "zozaredu://openrouter?error=access_denied"],
    ["a text that is no URL", "openrouter callback"],
  ])("fails on a callback with %s and keeps the pending verifier", async (_name, link) => {
    const { w, link: good } = await begun();
    await expect(w.handleCallback(link)).rejects.toThrow(NO_CODE_TEXT);
    expect(fake.requests).toHaveLength(0);
    expect(await w.handleCallback(good)).toMatch(/^sk-or-v1-/);
  });

  it("fails when this window began no sign-in (after a restart, or in another window)", async () => {
    const { link } = await begun("main");
    const other = windowOf("company-acme");
    await expect(other.handleCallback(link)).rejects.toThrow(NOT_STARTED_TEXT);
    const restarted = windowOf("main");
    await expect(restarted.handleCallback(link)).rejects.toThrow(NOT_STARTED_TEXT);
    expect(fake.requests).toHaveLength(0);
  });

  it("reports at most 200 characters of a refusal, never the code, and a later code still succeeds", async () => {
    const { w, link } = await begun();
    const long = `{"error":{"code":400,"message":"${"y".repeat(500)}"}}`;
    fake.answerNext("keys", { status: 400, text: long });
    await expect(w.handleCallback(link)).rejects.toThrow(`OpenRouter key exchange failed: ${long.slice(0, 200)}`);

    // The real server refuses and quotes the code; the owner sees it masked.
    const stale = `zozaredu://openrouter?code=${"z".repeat(30)}`;
    const error: Error = await w.handleCallback(stale).catch((e) => e);
    expect(error.message).toBe('OpenRouter key exchange failed: {"error":{"code":403,"message":"Invalid code •••"}}');

    // The verifier survived both: a fresh code for the same page works.
    const fresh = fake.approveOpenRouter(opened());
    expect(await w.handleCallback(fresh)).toMatch(/^sk-or-v1-/);
  });

  it.each([
    ["an answer that is not JSON", { text: "Bad Gateway", contentType: "text/plain" }, jsonReaderMessage("Bad Gateway")],
    ["no key", { text: '{"user_id":"u"}' }, NO_KEY_TEXT],
    ["an empty key", { text: '{"key":""}' }, NO_KEY_TEXT],
    ["a key that is not text", { text: '{"key":42}' }, NO_KEY_TEXT],
  ])("fails on %s and keeps the verifier", async (_name, answer, message) => {
    const { w, link } = await begun();
    fake.answerNext("keys", answer);
    await expect(w.handleCallback(link)).rejects.toThrow(message);
    expect(w.hasPendingSignIn()).toBe(true);
  });

  it("passes on the HTTP service's error when OpenRouter cannot be reached", async () => {
    const w = windowOf("main", { openrouterURL: await closedPortURL() });
    await w.beginAuthorization();
    const error = await w.handleCallback("zozaredu://openrouter?code=abc").catch((e) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect(w.hasPendingSignIn()).toBe(true);
  });

  it("beginning again replaces the verifier", async () => {
    const { w, link: first } = await begun();
    await w.beginAuthorization();
    await expect(w.handleCallback(first)).rejects.toThrow("OpenRouter key exchange failed: ");
    expect(await w.handleCallback(fake.approveOpenRouter(opened()))).toMatch(/^sk-or-v1-/);
  });

  it.each([
    ["zozaredu://openrouter?code=a", true],
    ["zozaredu://openrouter", true],
    ["zozaredu://other?code=a", false],
    ["https://openrouter.ai/auth", false],
  ])("%s is the OpenRouter callback: %s", (link, expected) => {
    expect(isOpenRouterCallback(link)).toBe(expected);
  });
});
