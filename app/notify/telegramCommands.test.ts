// The bot's answers, end to end: a chat writes to the fake Telegram, the
// window's poll loop picks the update up, and the reply arrives at the fake.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { step } from "../../tests/fixtures/fakeProvider";
import type { CompanyData, CompanySettings, ProjectRecord } from "../store/model";
import { disposeTelegramBot, startTelegramBot } from "./telegramBot";
import { HELP_TEXT } from "./telegramReplies";
import {
  botSettings,
  makeNotifyKit,
  OWNER_CHAT,
  staff,
  STRANGER_CHAT,
  task,
  TOKEN,
  type NotifyKit,
  type Window,
} from "./testing/notifyKit";

const web: ProjectRecord = { id: "p-web", name: "Website", goal: "", code: "WEB", paused: false, readme: "", createdAt: "2026-01-01T00:00:00.000Z" };
const ada = staff("Ada");
const grace = staff("Grace Hopper", { title: "Reviewer" });
const lin = staff("Lin", { status: "paused", title: "Designer" });

function company(over: Partial<CompanyData> = {}, settings: Partial<CompanySettings> = {}): Partial<CompanyData> {
  return {
    settings: botSettings(settings),
    employees: [ada, grace, lin],
    projects: [web],
    tasks: [
      task("t3", 3, { title: "Landing page", status: "review", projectID: "p-web", assigneeID: ada.id }),
      task("t5", 5, { title: "Pricing copy", status: "blocked", assigneeID: grace.id }),
      task("t7", 7, { title: "Write the tests", status: "backlog", assigneeID: ada.id }),
      task("t8", 8, { title: "Old logo", status: "done" }),
    ],
    ...over,
  };
}

describe("the bot's answers", () => {
  let kit: NotifyKit;
  let w: Window | null = null;

  beforeAll(async () => {
    kit = await makeNotifyKit();
  });
  afterEach(async () => {
    if (w) await disposeTelegramBot(w.store);
    w = null;
    kit.telegram.dropUpdates(TOKEN);
    kit.provider.reset();
  });
  afterAll(async () => {
    await kit.close();
  });

  async function open(data: Partial<CompanyData> = company()): Promise<Window> {
    w = await kit.window(data);
    await startTelegramBot(w.store, TOKEN);
    return w;
  }
  const ask = async (text: string, chatId = OWNER_CHAT) => (await kit.say(text, chatId)).text;
  const taskOf = (id: string) => w!.data().tasks.find((t) => t.id === id)!;

  describe("pairing", () => {
    it("pairs the first chat that sends /start in any letter case", async () => {
      await open(company({}, { telegramChatID: "" }));
      expect(await ask("hello?", STRANGER_CHAT)).toBe("Send /start to pair this chat with Ormex.");
      expect(w!.settings().telegramChatID).toBe("");
      expect(await ask("/START", STRANGER_CHAT)).toBe(`Paired ✓\n\n${HELP_TEXT}`);
      expect(w!.settings().telegramChatID).toBe(String(STRANGER_CHAT));
    });

    it("answers any other chat only that the bot is taken, /start included", async () => {
      await open();
      for (const text of ["/start", "/approve WEB-3", "hello"]) {
        expect(await ask(text, STRANGER_CHAT)).toBe("⛔️ This bot is already paired to its owner.");
      }
      expect(w!.settings().telegramChatID).toBe(String(OWNER_CHAT));
      expect(taskOf("t3").status).toBe("review");
      expect(kit.provider.requests).toHaveLength(0);
    });

    it("answers /start from the paired chat with the help text, without pairing again", async () => {
      await open();
      expect(await ask("/start")).toBe(HELP_TEXT);
      expect(await ask("/HELP")).toBe(HELP_TEXT);
      expect(HELP_TEXT.split("\n")).toHaveLength(13);
    });
  });

  describe("reports", () => {
    it.each([
      ["/status", "Company: Acme\nActive employees: 2\nOpen tasks: 3\nInbox: 2"],
      ["/StatusNow", "Company: Acme\nActive employees: 2\nOpen tasks: 3\nInbox: 2"],
      ["/inbox", "WEB-3 Landing page [review]\nORMEX-5 Pricing copy [blocked]"],
      ["/tasks", "WEB-3 Landing page [review]\nORMEX-5 Pricing copy [blocked]\nORMEX-7 Write the tests [backlog]"],
    ])("%s", async (command, reply) => {
      await open();
      expect(await ask(command)).toBe(reply);
    });

    it("/team lists every employee with a mark on the busy ones", async () => {
      await open();
      w!.store.setState({ busy: { [grace.id]: true } });
      expect(await ask("/team")).toBe(
        ["• Ada — Engineer [active]", "• Grace Hopper — Reviewer [active] ⚙️", "• Lin — Designer [paused]"].join("\n"),
      );
    });

    it.each([
      ["/team", "No employees."],
      ["/inbox", "Nothing."],
      ["/tasks", "Nothing."],
    ])("%s of an empty company", async (command, reply) => {
      await open(company({ employees: [], tasks: [] }));
      expect(await ask(command)).toBe(reply);
    });

    it("masks the company's secrets in what it sends", async () => {
      const secret = "ghp_LeakyCredential42";
      await open(company({ tasks: [task("t1", 1, { title: `Rotate ${secret}` })] }, { serviceCredentials: `GH=${secret}` }));
      expect(await ask("/tasks")).toBe("ORMEX-1 Rotate •••••• [backlog]");
    });
  });

  describe("mute", () => {
    it("/mute and /unmute switch the notices, not the bot", async () => {
      await open();
      expect(await ask("/mute")).toBe("🔕 Notifications paused. /unmute to resume.");
      expect(w!.settings().telegramMuted).toBe(true);
      expect(await ask("/status")).toMatch(/^Company: Acme/);
      expect(await ask("/unmute")).toBe("🔔 Notifications resumed.");
      expect(w!.settings().telegramMuted).toBe(false);
    });
  });

  describe("task commands", () => {
    it("/approve sets a task in any status to done as You, without a notice", async () => {
      await open();
      expect(await ask("/approve web-3")).toBe("✅ WEB-3 approved → Done");
      expect(await ask("/approve #7")).toBe("✅ ORMEX-7 approved → Done");
      for (const id of ["t3", "t7"]) {
        expect(taskOf(id).status).toBe("done");
        expect(taskOf(id).history.at(-1)).toMatchObject({ author: "You", change: "Approved via Telegram" });
      }
      expect(w!.callsOf("notifyAll")).toEqual([]);
      expect(await ask("/approve nothing like this")).toBe("No matching task.");
    });

    it("/reject with feedback comments it as You, sends the task back and starts its assignee", async () => {
      await open();
      expect(await ask("/reject 7 please add  tests")).toBe("↩️ ORMEX-7 sent back to In Progress.");
      const t = taskOf("t7");
      expect(t.comments.map((c) => [c.author, c.text])).toEqual([["You", "please add  tests"]]);
      expect(t.status).toBe("inProgress");
      expect(t.history.some((h) => h.author === "You" && h.change === "Sent back (Telegram)")).toBe(true);
      expect(w!.callsOf("runTask")).toEqual([["t7", ada.id]]);
      expect(w!.callsOf("notifyAll")).toEqual([]);
    });

    it("/reject without feedback adds no comment; an unknown task gets the usage", async () => {
      await open();
      expect(await ask("/reject WEB-3")).toBe("↩️ WEB-3 sent back to In Progress.");
      expect(taskOf("t3").comments).toEqual([]);
      expect(taskOf("t3").status).toBe("inProgress");
      expect(await ask("/reject 99 whatever")).toBe("Usage: /reject <task> [feedback]");
    });

    it("/assign takes one word of name in any letter case and starts the work", async () => {
      await open();
      expect(await ask("/assign 5 aDa")).toBe("Assigned ORMEX-5 to Ada.");
      expect(taskOf("t5").assigneeID).toBe(ada.id);
    });

    it.each([
      ["a name of two words", "/assign 7 Grace Hopper"],
      ["an unknown employee", "/assign 7 Nobody"],
      ["an unknown task", "/assign 99 Ada"],
      ["no employee at all", "/assign 7"],
    ])("/assign with %s gets the usage", async (_name, text) => {
      await open();
      expect(await ask(text)).toBe("Usage: /assign <task> <employee>");
      expect(taskOf("t7").assigneeID).toBe(ada.id);
    });
  });

  describe("chat", () => {
    it("sends plain messages to the first employee, as if typed in the app", async () => {
      await open();
      kit.provider.enqueue(step.text("Morning! All green."));
      expect(await ask("  How are things?  ")).toBe("Morning! All green.");
      const chat = w!.data().conversations[ada.id].map((m) => [m.role, m.text]);
      expect(chat).toEqual([
        ["user", "How are things?"],
        ["assistant", "Morning! All green."],
      ]);
    });

    it("/talk chooses an employee by whole name in any letter case; plain messages then go there", async () => {
      await open();
      expect(await ask("/talk grace hopper")).toBe("💬 Now talking to Grace Hopper. Just type your message.");
      expect(await ask("/talk Ada L")).toBe("No employee named “Ada L”.");
      kit.provider.enqueue(step.text("Reviewing now."));
      expect(await ask("status?")).toBe("Reviewing now.");
      expect(w!.data().conversations[grace.id]?.map((m) => m.text)).toEqual(["status?", "Reviewing now."]);
      expect(w!.data().conversations[ada.id]).toBeUndefined();
    });

    it("a command word sent alone is a chat message", async () => {
      await open();
      kit.provider.enqueue(step.text("Approve what?"));
      expect(await ask("/approve")).toBe("Approve what?");
      expect(taskOf("t3").status).toBe("review");
    });

    it.each<[string, (w: Window) => void | Promise<void>]>([
      ["busy with other work", (w) => w.store.setState({ busy: { [ada.id]: true } })],
      ["removed", (w) => w.store.getState().removeEmployee(ada.id)],
      ["paused", (w) => w.store.getState().updateEmployee({ ...ada, status: "paused" })],
    ])("gets (no reply) while the employee is %s", async (_name, change) => {
      await open();
      await ask("/talk ada");
      await change(w!);
      expect(await ask("anyone there?")).toBe("(no reply)");
      expect(kit.provider.requests).toHaveLength(0);
    });

    it("gets (no reply) when the turn fails", async () => {
      await open();
      kit.provider.enqueue(step.status(400));
      expect(await ask("hello")).toBe("(no reply)");
      expect(w!.data().conversations[ada.id].at(-1)).toMatchObject({ role: "system", isError: true });
    });

    it("without employees asks the owner to hire one", async () => {
      await open(company({ employees: [] }));
      expect(await ask("hello")).toBe("No employees yet. Hire one in the app first.");
    });
  });
});
