// The bot's life in a window: start, status, long polling with offsets,
// restarts and stops through the store's settings, company switches, and
// several windows side by side, against the fake Telegram on loopback.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";

import { step } from "../../tests/fixtures/fakeProvider";
import { companyFilesOf } from "../store/companyStore";
import { emptyCompanyData } from "../store/model";
import { botWindow } from "./botState";
import { telegramAPI } from "./telegramApi";
import { disposeTelegramBot, startTelegramBot, stopTelegramBot, telegramBotIdle, telegramBotToken } from "./telegramBot";
import {
  BOT_NAME,
  botSettings,
  makeNotifyKit,
  OWNER_CHAT,
  settingsWith,
  staff,
  TOKEN,
  type NotifyKit,
  type Window,
} from "./testing/notifyKit";

const CONNECTED = `✓ Connected as @${BOT_NAME}`;
const ada = staff("Ada");

describe("the bot in a window", () => {
  let kit: NotifyKit;
  const opened: Window[] = [];

  beforeAll(async () => {
    kit = await makeNotifyKit();
  });
  afterEach(async () => {
    for (const w of opened.splice(0)) await disposeTelegramBot(w.store);
    kit.telegram.dropUpdates(TOKEN);
    kit.telegram.sent.length = 0;
    kit.provider.reset();
  });
  afterAll(async () => {
    await kit.close();
  });

  async function open(...args: Parameters<NotifyKit["window"]>): Promise<Window & { statuses: string[] }> {
    const w = await kit.window(...args);
    opened.push(w);
    const statuses: string[] = [];
    w.store.subscribe((s, prev) => {
      if (s.telegramStatus !== prev.telegramStatus) statuses.push(s.telegramStatus);
    });
    return Object.assign(w, { statuses });
  }
  const status = (w: Window) => w.store.getState().telegramStatus;
  const polls = (token = TOKEN) => kit.telegram.calls("getUpdates", token);
  const settle = (w: Window) => vi.waitFor(() => expect(botWindow(w.store).live.size).toBeLessThanOrEqual(1));

  it("reports the bot's name, then long-polls from offset 0 with a 25 s timeout", async () => {
    const w = await open({ settings: botSettings() });
    const before = polls().length;
    await startTelegramBot(w.store, TOKEN);
    expect(status(w)).toBe(CONNECTED);
    const [first] = await kit.telegram.until(() => polls().length > before && polls().slice(before), "a poll");
    expect(first.params).toEqual({ offset: 0, timeout: 25 });
    expect(telegramBotToken(w.store)).toBe(TOKEN);
  });

  it("with a bad token reports it and keeps polling, pausing after every refusal", async () => {
    const w = await open({ settings: botSettings({ telegramBotToken: "999:not-a-bot" }) });
    await startTelegramBot(w.store, "999:not-a-bot");
    expect(status(w)).toBe("⚠️ Bad token");
    await kit.telegram.until(() => polls("999:not-a-bot").length >= 3, "three refused polls");
    stopTelegramBot(w.store);
    await telegramBotIdle(w.store);
    expect(status(w)).toBe("Off");
    expect(botWindow(w.store).live.size).toBe(0);
  });

  it("handles text messages one at a time in update order; other updates only move the offset on", async () => {
    const w = await open({ settings: botSettings(), employees: [ada] });
    // They wait at Telegram before the bot starts, so they arrive in one answer.
    const photo = kit.telegram.pushUpdate(TOKEN, { message: { message_id: 1, chat: { id: OWNER_CHAT, type: "private" }, photo: [] } });
    const edit = kit.telegram.pushUpdate(TOKEN, { edited_message: { message_id: 1, chat: { id: OWNER_CHAT, type: "private" }, text: "/mute" } });
    kit.telegram.sendFromChat(TOKEN, OWNER_CHAT, "/mute");
    const last = kit.telegram.sendFromChat(TOKEN, OWNER_CHAT, "/unmute");
    await startTelegramBot(w.store, TOKEN);
    await kit.telegram.until(() => polls().some((p) => p.params.offset === last + 1), "the poll confirming the batch");
    expect(kit.textsTo()).toEqual(["🔕 Notifications paused. /unmute to resume.", "🔔 Notifications resumed."]);
    expect(w.settings().telegramMuted).toBe(false);
    expect(edit).toBe(photo + 1);
    expect(kit.telegram.pendingUpdates(TOKEN)).toEqual([]);
  });

  it("follows the store's settings: on with a token starts, the mute flag does not restart, an emptied token stops", async () => {
    const w = await open({ settings: settingsWith() });
    const getMes = () => kit.telegram.calls("getMe").length;
    const before = getMes();

    w.store.getState().updateSettings({ telegramEnabled: true });
    expect(telegramBotToken(w.store)).toBeNull();
    w.store.getState().updateSettings({ telegramBotToken: ` ${TOKEN}` });
    await vi.waitFor(() => expect(status(w)).toBe(CONNECTED));
    expect(telegramBotToken(w.store)).toBe(TOKEN);

    w.store.getState().updateSettings({ telegramMuted: true });
    w.store.getState().updateSettings({ telegramBotToken: TOKEN });
    expect(getMes()).toBe(before + 1);

    await kit.telegram.until(() => kit.telegram.heldPolls(TOKEN) === 1, "the held poll");
    w.store.getState().updateSettings({ telegramBotToken: "" });
    expect(status(w)).toBe("Off");
    await telegramBotIdle(w.store);
    await kit.telegram.until(() => kit.telegram.heldPolls(TOKEN) === 0, "the poll to end");
    expect(w.statuses).toEqual([CONNECTED, "Off"]);
  });

  it("switched off and on within one long poll, leaves exactly one loop polling", async () => {
    const w = await open({ settings: botSettings() });
    await startTelegramBot(w.store, TOKEN);
    await kit.telegram.until(() => kit.telegram.heldPolls(TOKEN) === 1, "the held poll");
    w.store.getState().updateSettings({ telegramEnabled: false });
    w.store.getState().updateSettings({ telegramEnabled: true });
    await settle(w);
    expect(await kit.say("/status")).toMatchObject({ text: expect.stringMatching(/^Company: Acme/) });
    await kit.telegram.until(() => kit.telegram.heldPolls(TOKEN) === 1, "one held poll");
    expect(botWindow(w.store).live.size).toBe(1);
    expect(kit.textsTo().filter((t) => t.startsWith("Company:"))).toHaveLength(1);
    expect(w.statuses).toEqual([CONNECTED, "Off", CONNECTED]);
  });

  it("shows only the complete token's status while the token is typed", async () => {
    const w = await open({ settings: settingsWith({ telegramEnabled: true }) });
    // Typed slowly: each partial token has time to be refused.
    w.store.getState().updateSettings({ telegramBotToken: TOKEN.slice(0, 12) });
    await vi.waitFor(() => expect(status(w)).toBe("⚠️ Bad token"));
    // Typed (or pasted) fast: starts overtake each other before Telegram answers.
    for (let n = 13; n <= TOKEN.length; n++) w.store.getState().updateSettings({ telegramBotToken: TOKEN.slice(0, n) });
    await vi.waitFor(() => expect(status(w)).toBe(CONNECTED));
    await settle(w);
    expect(status(w)).toBe(CONNECTED);
    expect(w.statuses).toEqual(["⚠️ Bad token", CONNECTED]);
  });

  it("stopped before Telegram answers who it is, stays Off", async () => {
    const w = await open({ settings: botSettings() });
    const started = startTelegramBot(w.store, TOKEN);
    stopTelegramBot(w.store);
    await started;
    await telegramBotIdle(w.store);
    // "Off" from the start: no other status was ever shown.
    expect(status(w)).toBe("Off");
    expect(w.statuses).toEqual([]);
  });

  it("restarted with the same token while a message is handled, does not handle it again", async () => {
    const w = await open({ settings: botSettings(), employees: [ada] });
    await startTelegramBot(w.store, TOKEN);
    let answer!: () => void;
    kit.provider.enqueue(step.text("Hi!", { holdUntil: new Promise<void>((r) => (answer = r)) }));
    const id = kit.telegram.sendFromChat(TOKEN, OWNER_CHAT, "hello");
    await kit.provider.waitForRequests(1);
    const pollsBefore = polls().length;
    w.store.getState().updateSettings({ telegramEnabled: false });
    w.store.getState().updateSettings({ telegramEnabled: true });
    answer();
    await kit.telegram.nextSent((m) => m.text === "Hi!");
    const [next] = await kit.telegram.until(() => polls().length > pollsBefore && polls().slice(pollsBefore), "the new loop's poll");
    expect(next.params.offset).toBe(id + 1);
    await settle(w);
    expect(kit.provider.requests).toHaveLength(1);
    expect(w.data().conversations[ada.id].filter((m) => m.role === "user")).toHaveLength(1);
    expect(kit.textsTo()).toEqual(["Hi!"]);
  });

  it("follows a company switch: same token keeps running, plain messages to the chosen employee get (no reply), a company without the bot stops it", async () => {
    const w = await open({ settings: botSettings(), employees: [ada] });
    const files = companyFilesOf(w.store);
    await files.saveNow("company-b", { ...emptyCompanyData(), settings: botSettings({ companyName: "Beta" }), employees: [staff("Bo")] });
    await files.saveNow("company-c", { ...emptyCompanyData(), settings: settingsWith({ companyName: "Gamma" }) });
    await startTelegramBot(w.store, TOKEN);
    expect((await kit.say("/talk ada")).text).toMatch(/^💬 Now talking to Ada/);
    const getMes = kit.telegram.calls("getMe").length;

    await w.store.getState().switchCompany("company-b");
    expect(kit.telegram.calls("getMe").length).toBe(getMes);
    expect((await kit.say("/status")).text).toMatch(/^Company: Beta/);
    expect((await kit.say("anyone?")).text).toBe("(no reply)");
    expect(kit.provider.requests).toHaveLength(0);

    await w.store.getState().switchCompany("company-c");
    expect(status(w)).toBe("Off");
    await telegramBotIdle(w.store);
    await kit.telegram.until(() => kit.telegram.heldPolls(TOKEN) === 0, "the poll to end");
  });

  it("keeps going after another client's poll ends its own with a conflict", async () => {
    const w = await open({ settings: botSettings() });
    await startTelegramBot(w.store, TOKEN);
    await kit.telegram.until(() => kit.telegram.heldPolls(TOKEN) === 1, "the held poll");
    expect(await telegramAPI(TOKEN, "getUpdates", { offset: 0, timeout: 0 })).toMatchObject({ ok: true });
    expect((await kit.say("/status")).text).toMatch(/^Company: Acme/);
  });

  it("runs one bot per window, each for its own company", async () => {
    const other = "7099999999:AAOtherBotToken_abcdefghijklmnopqrs";
    kit.telegram.addBot(other, "second_bot");
    const a = await open({ settings: botSettings() });
    const b = await open({ settings: botSettings({ telegramBotToken: other, telegramChatID: "777", companyName: "Beta" }) });
    await Promise.all([startTelegramBot(a.store, TOKEN), startTelegramBot(b.store, other)]);
    expect([status(a), status(b)]).toEqual([CONNECTED, "✓ Connected as @second_bot"]);
    kit.telegram.sendFromChat(other, 777, "/status");
    const reply = await kit.telegram.nextSent((m) => m.token === other);
    expect(reply.text).toMatch(/^Company: Beta/);
    expect((await kit.say("/status")).text).toMatch(/^Company: Acme/);
    await disposeTelegramBot(b.store);
    kit.telegram.dropUpdates(other);
  });

  it("leaves no poll open and nothing running once disposed", async () => {
    const w = await open({ settings: botSettings() });
    await startTelegramBot(w.store, TOKEN);
    await kit.telegram.until(() => kit.telegram.heldPolls(TOKEN) === 1, "the held poll");
    await disposeTelegramBot(w.store);
    expect(botWindow(w.store).live.size).toBe(0);
    expect(telegramBotToken(w.store)).toBeNull();
    await kit.telegram.until(() => kit.telegram.heldPolls() === 0, "no held polls");
    expect(status(w)).toBe(CONNECTED);
  });
});
