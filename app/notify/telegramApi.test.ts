import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { closedPortURL } from "../../tests/fixtures/fakeProvider";
import { buildSettings, overrideBuildSettings } from "../buildSettings";
import { messageParts } from "./messageParts";
import { sendTelegram, telegramAPI } from "./telegramApi";
import { BOT_NAME, makeNotifyKit, OWNER_CHAT, TOKEN, type NotifyKit } from "./testing/notifyKit";

describe("message parts", () => {
  it.each<[string, string, number, string[]]>([
    ["a text that fits is one part", "hello", 10, ["hello"]],
    ["cut at the last line break in reach, which goes", "aaaa\nbbbb\ncc", 10, ["aaaa\nbbbb", "cc"]],
    ["cut at a blank when there is no line break", "aaaa bbbb cccc", 10, ["aaaa bbbb", "cccc"]],
    ["a hard cut when there is no break", "abcdefghijkl", 5, ["abcde", "fghij", "kl"]],
    ["a hard cut never splits a character", "abcd🎉efg", 5, ["abcd", "🎉efg"]],
    ["parts of only blanks are left out", "aaaa\n\n\n\n\n\n\n\n\n\nbbbb", 5, ["aaaa", "bbbb"]],
    ["an empty text has no parts", "", 10, []],
  ])("%s", (_name, text, limit, parts) => {
    expect(messageParts(text, limit)).toEqual(parts);
  });

  it("keeps every part within Telegram's limit and loses only the break characters", () => {
    const lines = Array.from({ length: 400 }, (_, i) => `• line ${i} ${"x".repeat(i % 37)}`);
    const text = lines.join("\n");
    const parts = messageParts(text);
    expect(parts.length).toBeGreaterThan(1);
    for (const p of parts) expect(p.length).toBeLessThanOrEqual(4096);
    expect(parts.join("\n")).toBe(text);
  });
});

describe("Bot API calls", () => {
  let kit: NotifyKit;
  beforeAll(async () => {
    kit = await makeNotifyKit();
    kit.telegram.knowChat(TOKEN, OWNER_CHAT);
  });
  afterAll(async () => {
    await kit.close();
  });

  it("posts the body as JSON to /bot<token>/<method> and returns the answer", async () => {
    const answer = await telegramAPI(TOKEN, "getMe", {});
    expect(answer).toMatchObject({ ok: true, result: { username: BOT_NAME, is_bot: true } });
    const request = kit.telegram.requests.at(-1)!;
    expect([request.httpMethod, request.method, request.token, request.contentType]).toEqual(["POST", "getMe", TOKEN, "application/json"]);
  });

  it("returns Telegram's own error answer, whatever the status", async () => {
    expect(await telegramAPI("123:wrong", "getMe", {})).toEqual({ ok: false, error_code: 401, description: "Unauthorized" });
    expect(await telegramAPI(TOKEN, "sendMessage", { chat_id: "42", text: "x" })).toMatchObject({ ok: false, error_code: 400 });
  });

  it.each([
    ["an answer that is not JSON", "notJson" as const],
    ["a dropped connection", "drop" as const],
  ])("gives null for %s", async (_name, fault) => {
    kit.telegram.failNext("getMe", fault);
    expect(await telegramAPI(TOKEN, "getMe", {})).toBeNull();
  });

  it("gives null when Telegram cannot be reached", async () => {
    const saved = buildSettings().telegramApiURL;
    overrideBuildSettings({ ...buildSettings(), telegramApiURL: await closedPortURL() });
    try {
      expect(await telegramAPI(TOKEN, "getMe", {})).toBeNull();
    } finally {
      overrideBuildSettings({ ...buildSettings(), telegramApiURL: saved });
    }
  });

  it("gives null when aborted", async () => {
    const abort = new AbortController();
    const poll = telegramAPI(TOKEN, "getUpdates", { offset: 0, timeout: 25 }, { signal: abort.signal });
    await kit.telegram.until(() => kit.telegram.heldPolls(TOKEN) === 1, "the held poll");
    abort.abort();
    expect(await poll).toBeNull();
    await kit.telegram.until(() => kit.telegram.heldPolls(TOKEN) === 0, "the poll to be forgotten");
  });

  it.each([
    ["a slash", "123:abc/../../x"],
    ["a query mark", "123:abc?x=1"],
    ["a fragment mark", "123:abc#x"],
    ["a blank", "123:ab c"],
    ["an empty token", ""],
  ])("never sends a token holding %s", async (_name, token) => {
    const before = kit.telegram.requests.length;
    expect(await telegramAPI(token, "getMe", {})).toBeNull();
    expect(kit.telegram.requests.length).toBe(before);
  });

  it("sends a long text as several messages, in order", async () => {
    const text = Array.from({ length: 300 }, (_, i) => `${i}: ${"word ".repeat(6)}`).join("\n");
    const before = kit.telegram.sent.length;
    await sendTelegram(TOKEN, String(OWNER_CHAT), text);
    const parts = kit.telegram.sent.slice(before).map((m) => m.text);
    expect(parts.length).toBeGreaterThan(1);
    expect(parts.join("\n")).toBe(text);
  });
});
