// Test kit for the notices and the bot: the Node platform in a temporary
// folder, the fake Telegram Bot API and the ntfy recorder on loopback (real
// HTTP, real wire formats), the fake model provider behind the real agent
// turn, and company stores standing for windows with the notify hooks
// installed the way the application installs them.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { startFakeProvider, type FakeProvider } from "../../../tests/fixtures/fakeProvider";
import { startFakeTelegram, type FakeTelegram, type SentMessage } from "../../../tests/fixtures/fakeTelegram";
import { startNtfyRecorder, type NtfyRecorder } from "../../../tests/fixtures/ntfyRecorder";
import { cancelAgentTurn, runAgentTurn } from "../../agent/turn";
import { overrideBuildSettings } from "../../buildSettings";
import { installPlatform } from "../../platform";
import { NodeHost, type NodePlatform } from "../../platform/node";
import { setModelClientDeps } from "../../providers/http";
import { companyFilesOf } from "../../store/companyStore";
import type { StoreHooks } from "../../store/hooks";
import {
  defaultSettings,
  newTask,
  type CompanyData,
  type CompanySettings,
  type EmployeeRecord,
  type TaskRecord,
} from "../../store/model";
import type { StoreApi } from "../../store/storeTypes";
import { notifyHooks } from "../install";
import { disposeTelegramBot, onTelegramStatus, setTelegramTiming } from "../telegramBot";
import { employee as hiredEmployee, openCompanyStore, recordedHook, recordedHooks, type HookCall } from "../../store/testing/storeKit";

export const TOKEN = "7012345678:AAHkT3st-Bot_Token-0123456789abcdefghij";
export const BOT_NAME = "ormex_test_bot";
export const OWNER_CHAT = 5550001;
export const STRANGER_CHAT = 5550999;

export type { HookCall };

export interface Window {
  store: StoreApi;
  platform: NodePlatform;
  companyId: string;
  /** Hook calls other than the bot's hooks and the agent turn (notifyAll included), without the store. */
  calls: HookCall[];
  callsOf(name: keyof StoreHooks): unknown[][];
  settings(): CompanySettings;
  data(): CompanyData;
}

export interface NotifyKit {
  host: NodeHost;
  telegram: FakeTelegram;
  ntfy: NtfyRecorder;
  provider: FakeProvider;
  /** A store standing for one window, showing `data` as company `companyId`. */
  window(data?: Partial<CompanyData>, opts?: { label?: string; companyId?: string }): Promise<Window>;
  /** The owner's chat writes a text; resolves with the bot's next reply to that chat. */
  say(text: string, chatId?: number): Promise<SentMessage>;
  /** Messages sent to a chat, their texts. */
  textsTo(chatId?: number): string[];
  close(): Promise<void>;
}

export function settingsWith(over: Partial<CompanySettings> = {}): CompanySettings {
  return { ...defaultSettings(), companyName: "Acme", anthropicKey: "sk-ant-test-key-000111", ...over };
}

/** Telegram on with the test bot's token, paired to the owner's chat. */
export function botSettings(over: Partial<CompanySettings> = {}): CompanySettings {
  return settingsWith({ telegramEnabled: true, telegramBotToken: TOKEN, telegramChatID: String(OWNER_CHAT), ...over });
}

export function staff(name: string, over: Partial<EmployeeRecord> = {}): EmployeeRecord {
  return hiredEmployee(name, { title: "Engineer", department: "R&D", ...over });
}

export function task(id: string, number: number, over: Partial<TaskRecord> = {}): TaskRecord {
  return { ...newTask(`Task ${number}`), id, number, ...over };
}

export async function makeNotifyKit(): Promise<NotifyKit> {
  const root = await mkdtemp(join(tmpdir(), "ormex-notify-"));
  const host = new NodeHost({ root });
  installPlatform(host.platformFor("main"));
  const [telegram, ntfy, provider] = await Promise.all([
    startFakeTelegram({ bots: { [TOKEN]: BOT_NAME }, maxHoldMs: 300 }),
    startNtfyRecorder(),
    startFakeProvider(),
  ]);
  overrideBuildSettings({ ...provider.buildSettings(), telegramApiURL: telegram.url, ntfyURL: ntfy.url });
  setModelClientDeps({ sleep: async () => {} });
  const restoreTiming = setTelegramTiming({ retryPauseMs: 25 });
  const windows: Window[] = [];
  let n = 0;

  const kit: NotifyKit = {
    host,
    telegram,
    ntfy,
    provider,
    async window(data = {}, opts = {}) {
      const label = opts.label ?? (n++ === 0 ? "main" : `company-${n}`);
      const companyId = opts.companyId ?? `company-${label}`;
      const platform = host.platformFor(label);
      const calls: HookCall[] = [];
      const hooks: StoreHooks = {
        ...recordedHooks(calls),
        ...notifyHooks,
        notifyAll: recordedHook(calls, "notifyAll", notifyHooks.notifyAll),
        runAgentTurn: async (s, employeeId, text, options) => {
          await runAgentTurn(s, employeeId, text, options);
        },
        cancelAgentTurn,
      };

      const store = await openCompanyStore({ platform, hooks }, companyId, { settings: settingsWith(), ...data });
      // What the store's start-up does: listen to the bot's status.
      onTelegramStatus(store, (status) => store.setState({ telegramStatus: status }));
      const w: Window = {
        store,
        platform,
        companyId,
        calls,
        callsOf: (name) => calls.filter((c) => c[0] === name).map((c) => c.slice(1)),
        settings: () => store.getState().data.settings,
        data: () => store.getState().data,
      };
      windows.push(w);
      return w;
    },
    say(text, chatId = OWNER_CHAT) {
      const after = telegram.sent.length;
      telegram.sendFromChat(TOKEN, chatId, text);
      return telegram.nextSent((m) => m.chatId === chatId, after);
    },
    textsTo: (chatId = OWNER_CHAT) => telegram.sent.filter((m) => m.chatId === chatId).map((m) => m.text),
    async close() {
      for (const w of windows) await disposeTelegramBot(w.store);
      for (const w of windows) await companyFilesOf(w.store).flush();
      await Promise.all([telegram.close(), ntfy.close(), provider.close()]);
      restoreTiming();
      overrideBuildSettings(null);
      setModelClientDeps(null);
      await rm(root, { recursive: true, force: true });
    },
  };
  return kit;
}
