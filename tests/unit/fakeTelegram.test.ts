// The fake Telegram Bot API and the ntfy recorder speak the real wire formats:
// checked here with plain fetches, as any client would send them.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startFakeTelegram, type FakeTelegram } from "../fixtures/fakeTelegram";
import { decodeEncodedWords, startNtfyRecorder, type NtfyRecorder } from "../fixtures/ntfyRecorder";

const TOKEN = "123456:ABC-fixture_token";

describe("fake Telegram", () => {
  let tg: FakeTelegram;
  beforeAll(async () => {
    tg = await startFakeTelegram({ bots: { [TOKEN]: "fixture_bot" }, maxHoldMs: 2000 });
  });
  afterAll(async () => {
    await tg.close();
  });

  const call = async (method: string, body: Record<string, unknown> = {}, token = TOKEN) => {
    const res = await fetch(`${tg.url}/bot${token}/${method}`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    return { status: res.status, json: await res.json() };
  };
  const ids = (json: { result: Array<{ update_id: number }> }) => json.result.map((u) => u.update_id);

  it("answers getMe, and 401 for an unknown token, 404 for an unknown method", async () => {
    expect(await call("getMe")).toMatchObject({ status: 200, json: { ok: true, result: { username: "fixture_bot", is_bot: true } } });
    expect(await call("getMe", {}, "1:nope")).toEqual({ status: 401, json: { ok: false, error_code: 401, description: "Unauthorized" } });
    expect(await call("setWebhook")).toMatchObject({ status: 404, json: { ok: false, error_code: 404 } });
  });

  it("returns updates from the offset on and forgets those below it", async () => {
    const a = tg.sendFromChat(TOKEN, 1, "one");
    const b = tg.sendFromChat(TOKEN, 1, "two");
    const c = tg.sendFromChat(TOKEN, 1, "three");
    expect(ids((await call("getUpdates", { offset: 0 })).json)).toEqual([a, b, c]);
    expect(ids((await call("getUpdates", { offset: b, limit: 1 })).json)).toEqual([b]);
    expect(tg.pendingUpdates(TOKEN)).toEqual([b, c]);
    expect(ids((await call("getUpdates", { offset: -1 })).json)).toEqual([c]);
    expect(ids((await call("getUpdates", { offset: c + 1 })).json)).toEqual([]);
    expect(tg.pendingUpdates(TOKEN)).toEqual([]);
  });

  it("holds a poll until an update arrives, and ends a held poll with 409 when another one comes", async () => {
    const held = call("getUpdates", { offset: 0, timeout: 25 });
    await tg.until(() => tg.heldPolls(TOKEN) === 1, "the held poll");
    const second = call("getUpdates", { offset: 0, timeout: 25 });
    expect(await held).toMatchObject({ status: 409, json: { ok: false, error_code: 409 } });
    await tg.until(() => tg.heldPolls(TOKEN) === 1, "the second held poll");
    const id = tg.sendFromChat(TOKEN, 2, "wake up");
    expect(ids((await second).json)).toEqual([id]);
    tg.dropUpdates(TOKEN);
  });

  it("takes form parameters, and refuses unknown chats, empty and too long texts", async () => {
    tg.knowChat(TOKEN, 9);
    const form = await fetch(`${tg.url}/bot${TOKEN}/sendMessage`, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams({ chat_id: "9", text: "hi" }),
    });
    expect(await form.json()).toMatchObject({ ok: true, result: { chat: { id: 9 }, text: "hi" } });
    expect(tg.sent.at(-1)).toMatchObject({ chatId: 9, text: "hi" });
    expect((await call("sendMessage", { chat_id: 10, text: "x" })).json.description).toBe("Bad Request: chat not found");
    expect((await call("sendMessage", { chat_id: 9, text: "  " })).json.description).toBe("Bad Request: message text is empty");
    expect((await call("sendMessage", { chat_id: 9, text: "x".repeat(4097) })).json.description).toBe("Bad Request: message is too long");
  });
});

describe("ntfy recorder", () => {
  let ntfy: NtfyRecorder;
  beforeAll(async () => {
    ntfy = await startNtfyRecorder();
  });
  afterAll(async () => {
    await ntfy.close();
  });

  it.each([
    ["plain text", "Hello", "Hello"],
    ["a B word", "=?UTF-8?B?4pyFIGRvbmU=?=", "✅ done"],
    ["a Q word", "=?utf-8?Q?caf=C3=A9_time?=", "café time"],
    ["two words with a blank between", "=?UTF-8?B?4pyF?= =?UTF-8?B?IGRvbmU=?=", "✅ done"],
  ])("decodes a title of %s", (_name, raw, text) => {
    expect(decodeEncodedWords(raw)).toBe(text);
  });

  it("records publishes with their decoded title, and answers like ntfy", async () => {
    const res = await fetch(`${ntfy.url}/alerts`, { method: "PUT", headers: { "X-Title": "=?UTF-8?B?4pyFIGRvbmU=?=" }, body: "body text" });
    expect(await res.json()).toMatchObject({ event: "message", topic: "alerts", title: "✅ done", message: "body text" });
    expect(ntfy.published.at(-1)).toMatchObject({ method: "PUT", topic: "alerts", title: "✅ done", rawTitle: "=?UTF-8?B?4pyFIGRvbmU=?=" });
  });

  it("refuses a topic that is not one, keeps a large body as an attachment", async () => {
    const bad = await fetch(`${ntfy.url}/a%20b`, { method: "POST", body: "x" });
    expect(bad.status).toBe(404);
    expect(ntfy.requests.at(-1)?.rawPath).toBe("/a%20b");
    await fetch(`${ntfy.url}/big`, { method: "POST", body: "y".repeat(5000) });
    expect(ntfy.published.at(-1)).toMatchObject({ topic: "big", asAttachment: true });
  });
});
