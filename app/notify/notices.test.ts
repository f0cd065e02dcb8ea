import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import type { CompanySettings } from "../store/model";
import { deliverNotice, notifyAll } from "./notices";
import { startTelegramBot } from "./telegramBot";
import { makeNotifyKit, OWNER_CHAT, settingsWith, TOKEN, type NotifyKit } from "./testing/notifyKit";

const ALL_ON: Partial<CompanySettings> = {
  telegramEnabled: true,
  telegramBotToken: TOKEN,
  telegramChatID: String(OWNER_CHAT),
  ntfyEnabled: true,
  ntfyTopic: "ormex-notices",
};

describe("notices", () => {
  let kit: NotifyKit;
  beforeAll(async () => {
    kit = await makeNotifyKit();
    kit.telegram.knowChat(TOKEN, OWNER_CHAT);
  });
  afterAll(async () => {
    await kit.close();
  });
  beforeEach(() => {
    kit.host.notificationPermission = "granted";
  });

  /** What one notice delivered on each channel. */
  async function deliver(settings: Partial<CompanySettings>, title = "👀 WEB-3 ready for review", body = "Landing page") {
    const w = await kit.window({ settings: settingsWith(settings) });
    const label = w.platform.window.currentLabel();
    const sent = kit.telegram.sent.length;
    const posted = kit.ntfy.published.length;
    await deliverNotice(w.store, title, body);
    return {
      desktop: kit.host.notifications.filter((n) => n.label === label).map((n) => `${n.title}|${n.body}`),
      telegram: kit.telegram.sent.slice(sent).map((m) => `${m.chatId}|${m.text}`),
      ntfy: kit.ntfy.published.slice(posted).map((p) => `${p.topic}|${p.title}|${p.message}`),
    };
  }

  it("go out on all three channels with the same title and body", async () => {
    expect(await deliver(ALL_ON)).toEqual({
      desktop: ["👀 WEB-3 ready for review|Landing page"],
      telegram: [`${OWNER_CHAT}|👀 WEB-3 ready for review\nLanding page`],
      ntfy: ["ormex-notices|👀 WEB-3 ready for review|Landing page"],
    });
  });

  it.each<[string, Partial<CompanySettings>]>([
    ["muted", { telegramMuted: true }],
    ["not paired", { telegramChatID: "" }],
    ["Telegram off", { telegramEnabled: false }],
    ["no token", { telegramBotToken: "   " }],
  ])("skip Telegram when %s, while the desktop and ntfy still get them", async (_name, over) => {
    const got = await deliver({ ...ALL_ON, ...over });
    expect(got.telegram).toEqual([]);
    expect(got.desktop).toHaveLength(1);
    expect(got.ntfy).toHaveLength(1);
  });

  it("reach Telegram with a token stored with blanks around it", async () => {
    const got = await deliver({ ...ALL_ON, telegramBotToken: ` ${TOKEN} ` });
    expect(got.telegram).toEqual([`${OWNER_CHAT}|👀 WEB-3 ready for review\nLanding page`]);
  });

  it("are not sent to Telegram while the bot runs unpaired", async () => {
    const unpaired = await kit.window({ settings: settingsWith({ ...ALL_ON, telegramChatID: "" }) });
    await startTelegramBot(unpaired.store, TOKEN);
    const before = kit.telegram.sent.length;
    await deliverNotice(unpaired.store, "t", "b");
    expect(kit.telegram.sent.length).toBe(before);
  });

  it("mask the company's keys, credentials and bot token on every channel", async () => {
    const credential = "ghp_SuperSecretValue123";
    const got = await deliver(
      { ...ALL_ON, serviceCredentials: `GITHUB_TOKEN=${credential}\nPORT=8080` },
      `🔐 Approve: curl -H "Authorization: ${credential}"`,
      `key sk-ant-test-key-000111, bot ${TOKEN}, port 8080`,
    );
    const everything = [...got.desktop, ...got.telegram, ...got.ntfy].join("\n");
    for (const secret of [credential, "sk-ant-test-key-000111", TOKEN]) expect(everything).not.toContain(secret);
    expect(got.ntfy).toEqual(['ormex-notices|🔐 Approve: curl -H "Authorization: ••••••"|key ••••••, bot ••••••, port 8080']);
  });

  it("go on when one channel fails", async () => {
    kit.telegram.failNext("sendMessage", "drop");
    kit.ntfy.failNext(502);
    const got = await deliver(ALL_ON);
    expect(got.desktop).toHaveLength(1);
    expect(got.telegram).toEqual([]);
    expect(got.ntfy).toEqual([]);
  });

  it("notifyAll returns before anything is delivered, then every channel gets the notice", async () => {
    const w = await kit.window({ settings: settingsWith(ALL_ON) });
    const sent = kit.telegram.sent.length;
    const posted = kit.ntfy.published.length;
    const returned = notifyAll(w.store, "✅ WEB-9 done", "Ship it");
    expect(kit.host.notifications.some((n) => n.title === "✅ WEB-9 done")).toBe(false);
    await returned;
    await kit.telegram.until(() => kit.telegram.sent.length > sent, "the Telegram notice");
    await kit.ntfy.waitForPublishes(posted + 1);
    await vi.waitFor(() => expect(kit.host.notifications.some((n) => n.title === "✅ WEB-9 done")).toBe(true));
  });
});
