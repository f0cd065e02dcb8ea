// Installed into the store's seam, as the application does at start-up: a
// store made with the default hooks starts the bot from its settings, shows
// the bot's status and sends the workflow's notices on every channel.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

import { companyFilesOf, createCompanyStore } from "../store/companyStore";
import { newTask } from "../store/model";
import type { StoreApi, StoreTimers } from "../store/storeTypes";
import { notifyHooks } from "./install";
import { disposeTelegramBot } from "./telegramBot";
import { BOT_NAME, makeNotifyKit, OWNER_CHAT, TOKEN, type NotifyKit } from "./testing/notifyKit";

/** Real timers that the test clears at the end (the store's start-up timers are never removed). */
function trackedTimers(): StoreTimers & { clearAll(): void } {
  const handles = new Set<ReturnType<typeof setTimeout>>();
  return {
    setTimeout: (fn, ms) => {
      const h = setTimeout(() => {
        handles.delete(h);
        fn();
      }, ms);
      handles.add(h);
      return h;
    },
    clearTimeout: (h) => {
      handles.delete(h as ReturnType<typeof setTimeout>);
      clearTimeout(h as ReturnType<typeof setTimeout>);
    },
    setInterval: (fn, ms) => {
      const h = setInterval(fn, ms);
      handles.add(h);
      return h;
    },
    clearInterval: (h) => {
      handles.delete(h as ReturnType<typeof setInterval>);
      clearInterval(h as ReturnType<typeof setInterval>);
    },
    clearAll: () => {
      for (const h of handles) clearTimeout(h);
      handles.clear();
    },
  };
}

describe("the notify hooks in a store", () => {
  let kit: NotifyKit;
  let store: StoreApi;
  const timers = trackedTimers();

  beforeAll(async () => {
    kit = await makeNotifyKit();
    store = createCompanyStore({ platform: kit.host.platformFor("main"), timers, hooks: notifyHooks });
  });
  afterAll(async () => {
    await disposeTelegramBot(store);
    await companyFilesOf(store).flush();
    timers.clearAll();
    await kit.close();
  });

  it("start the bot from the settings, report its status to the store and deliver the workflow's notices", async () => {
    await store.getState().init();
    expect(store.getState().telegramStatus).toBe("Off");

    store.getState().updateSettings({ telegramEnabled: true, telegramBotToken: TOKEN });
    await vi.waitFor(() => expect(store.getState().telegramStatus).toBe(`✓ Connected as @${BOT_NAME}`));

    expect((await kit.say("/start")).text).toMatch(/^Paired ✓/);
    expect(store.getState().data.settings.telegramChatID).toBe(String(OWNER_CHAT));

    store.getState().updateSettings({ ntfyEnabled: true, ntfyTopic: "ormex-installed" });
    store.getState().addTask({ ...newTask("Ship the release"), assigneeID: null }, "You", false);
    const added = store.getState().data.tasks.at(-1)!;
    const sent = kit.telegram.sent.length;
    store.getState().changeTaskStatus(added.id, "done", "Ada", null);

    const notice = await kit.telegram.nextSent((m) => m.chatId === OWNER_CHAT, sent);
    expect(notice.text).toMatch(/^✅ ORMEX-\d+ done\nShip the release$/);
    const [published] = await kit.ntfy.waitForPublishes(1);
    expect(published).toMatchObject({ topic: "ormex-installed", message: "Ship the release" });
    expect(published.title).toMatch(/^✅ ORMEX-\d+ done$/);

    store.getState().updateSettings({ telegramEnabled: false });
    expect(store.getState().telegramStatus).toBe("Off");
  });
});
