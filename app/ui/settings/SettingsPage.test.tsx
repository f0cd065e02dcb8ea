// @vitest-environment jsdom
import { mkdir, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";

import { fireEvent, screen, waitFor, within } from "@testing-library/react";

import { DEFAULT_BUILD_SETTINGS, overrideBuildSettings } from "../../buildSettings";
import { AnthropicAccountSignIn } from "../../providers/anthropicAccount";
import { CodexCredentials } from "../../providers/codexCredentials";
import { OpenRouterKeyExchange } from "../../providers/openRouterOAuth";
import { startFakeSignInServer, type FakeSignInServer } from "../../providers/testing/fakeSignInServer";
import { defaultSettings, type ActivityEntry, type CompanySettings } from "../../store/model";
import { employee } from "../../store/testing/storeKit";
import { startNtfyRecorder, type NtfyRecorder } from "../../../tests/fixtures/ntfyRecorder";
import { SettingsPage } from "./SettingsPage";
import { ProviderSignInsProvider, type ProviderSignIns } from "./signIns";
import { inStore, settle, teamKit, type TeamKit } from "../testing/screenKit";

let t: TeamKit;
afterEach(async () => {
  await t?.dispose();
});

const ada = employee("Ada", { title: "Analyst" });
const bob = employee("Bob", { title: "Writer", status: "terminated" });
const settings = (over: Partial<CompanySettings> = {}): CompanySettings => ({ ...defaultSettings(), ...over });
const stored = () => t.data().settings;
const section = (name: string) => document.querySelector(`[data-section="${name}"]`) as HTMLElement;
const field = (label: string, within_: HTMLElement = document.body) => within(within_).getByLabelText(label) as HTMLInputElement;
const set = (el: HTMLElement, value: string) => fireEvent.change(el, { target: { value } });

describe("SettingsPage", () => {
  it("writes appearance and agent settings at once, an emptied company name included", async () => {
    t = await teamKit({ settings: settings() });
    t.show(<SettingsPage />);
    set(field("Theme"), "dark");
    set(field("Company name"), "");
    set(field("Max tool-call iterations per turn: 12"), "30");
    expect(stored()).toMatchObject({ theme: "dark", companyName: "", maxAgentIterations: 30 });
    expect(screen.getByText("Max tool-call iterations per turn: 30")).toBeTruthy();
  });

  it("shows review controls by mode and keeps hidden values", async () => {
    t = await teamKit({ employees: [ada, bob], settings: settings({ reviewMode: "off", reviewerID: "emp-gone", maxReviewRounds: 1, reviewSubtasks: true }) });
    t.show(<SettingsPage />);
    const review = section("review");
    expect(within(review).queryByLabelText("Reviewer")).toBeNull();
    expect(within(review).queryByLabelText(/^Send back at most/)).toBeNull();
    expect(within(review).getByText("When an agent finishes a task it goes straight to Done or to your Review column.")).toBeTruthy();

    set(field("Who reviews finished work", review), "manager");
    expect(within(review).getByLabelText("Send back at most 1 time, then ask me")).toBeTruthy();
    expect((within(review).getByLabelText("Also review subtasks") as HTMLInputElement).checked).toBe(true);
    set(field("Send back at most 1 time, then ask me", review), "3");
    expect(within(review).getByLabelText("Send back at most 3 times, then ask me")).toBeTruthy();

    set(field("Who reviews finished work", review), "reviewer");
    const reviewer = field("Reviewer", review) as unknown as HTMLSelectElement;
    expect([...reviewer.options].map((o) => o.textContent)).toEqual(["Choose…", "Ada — Analyst", "Bob — Writer"]);
    expect(reviewer.value).toBe("");
    set(reviewer, bob.id);
    expect(stored().reviewerID).toBe(bob.id);
    set(reviewer, "");
    expect(stored()).toMatchObject({ reviewMode: "reviewer", reviewerID: null, maxReviewRounds: 3, reviewSubtasks: true });
  });

  it("saves the company-wide instructions only with their button", async () => {
    t = await teamKit({ settings: settings({ companyInstructions: "Be brief." }) });
    t.show(<SettingsPage />);
    const area = screen.getByPlaceholderText(/^Standing orders every employee follows/);
    expect((screen.getByRole("button", { name: "Saved" }) as HTMLButtonElement).disabled).toBe(true);
    set(area, "Be brief. Cite sources.");
    expect(stored().companyInstructions).toBe("Be brief.");
    set(area, "Be brief.");
    expect(screen.getByRole("button", { name: "Saved" })).toBeTruthy();
    set(area, "Be kind.");
    fireEvent.click(screen.getByRole("button", { name: "Save & apply to all" }));
    expect(stored().companyInstructions).toBe("Be kind.");
    expect(screen.getByRole("button", { name: "Saved" })).toBeTruthy();
    expect(section("instructions").textContent).toMatch(/ ✓ Applied \S/);
  });

  it("writes the service credentials as typed from a hidden text area", async () => {
    t = await teamKit({ settings: settings() });
    t.show(<SettingsPage />);
    const area = document.querySelector('[data-setting="serviceCredentials"]') as HTMLTextAreaElement;
    expect(area.placeholder.split("\n")).toEqual(["GITHUB_TOKEN=ghp_…", "AWS_ACCESS_KEY_ID=…", "AWS_SECRET_ACCESS_KEY=…"]);
    set(area, "GITHUB_TOKEN=abc\n");
    expect(stored().serviceCredentials).toBe("GITHUB_TOKEN=abc\n");

    // The lines are drawn as dots (the sheet's "concealed") until the owner asks to see them.
    const toggle = within(section("services")).getByRole("button", { name: "Show" });
    const shown = [area.classList.contains("concealed")];
    fireEvent.click(toggle);
    shown.push(area.classList.contains("concealed"), toggle.textContent === "Hide");
    fireEvent.click(toggle);
    shown.push(area.classList.contains("concealed"));
    expect(shown).toEqual([true, false, true, true]);
  });

  it("clears chats and activity only after a yes, and cannot delete an empty log", async () => {
    const line: ActivityEntry = { id: "a1", kind: "task", employeeID: null, text: "Created WEB-1", date: "2026-03-01T00:00:00.000Z" };
    t = await teamKit({ employees: [ada], conversations: { [ada.id]: [{ id: "m", role: "user", text: "hi", date: line.date }] }, activity: [line] });
    t.store.setState({ unread: { [ada.id]: 2 } });
    t.show(<SettingsPage />);
    const data = section("data");

    t.answer(false);
    fireEvent.click(within(data).getByRole("button", { name: "Clear all chats…" }));
    await settle();
    expect(t.dialogs("ask")).toEqual(["Delete every employee's chat history? Skills, memory, and tasks are kept."]);
    expect(t.data().conversations[ada.id]).toHaveLength(1);
    expect(t.store.getState().unread[ada.id]).toBe(2);

    t.answer(true);
    fireEvent.click(within(data).getByRole("button", { name: "Delete all activity…" }));
    await waitFor(() => expect(t.data().activity).toEqual([]));
    expect(t.dialogs("ask")[1]).toBe("Delete the entire activity log?");
    expect((within(data).getByRole("button", { name: "Delete all activity…" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("Telegram and ntfy sections", () => {
  let ntfy: NtfyRecorder;
  beforeAll(async () => {
    ntfy = await startNtfyRecorder();
  });
  afterAll(async () => {
    overrideBuildSettings(null);
    await ntfy.close();
  });

  it("hides the bot's fields until ticked, writes the token untrimmed and restarts the bot, and unpairs", async () => {
    t = await teamKit({ settings: settings({ telegramBotToken: "kept", telegramChatID: "5550001" }) });
    t.show(<SettingsPage />);
    const tg = section("telegram");
    expect(within(tg).queryByLabelText("Bot token (from @BotFather)")).toBeNull();
    fireEvent.click(within(tg).getByLabelText("Work from your phone via Telegram"));
    const token = field("Bot token (from @BotFather)", tg);
    expect([token.type, token.value]).toEqual(["password", "kept"]);
    expect(within(tg).getByText("Off")).toBeTruthy();

    t.hooks.syncTelegramBot.mockClear();
    set(token, " 123:abc ");
    expect(stored().telegramBotToken).toBe(" 123:abc ");
    expect(t.hooks.syncTelegramBot).toHaveBeenCalledWith(t.store);

    fireEvent.click(within(tg).getByLabelText("Pause notifications (remote control keeps working)"));
    inStore(() => t.store.setState({ telegramStatus: "✓ Connected as @ormex_test_bot" }));
    const status = within(tg).getByText("✓ Connected as @ormex_test_bot · 🔕 muted");
    expect(status.classList.contains("status-ok")).toBe(true);
    expect(tg.textContent).not.toContain("123:abc");

    fireEvent.click(within(tg).getByRole("button", { name: "Unpair" }));
    expect(stored().telegramChatID).toBe("");
    expect(within(tg).queryByRole("button", { name: "Unpair" })).toBeNull();
  });

  it("sends the test message to the trimmed topic and refuses a blank topic", async () => {
    overrideBuildSettings({ ntfyURL: ntfy.url });
    t = await teamKit({ settings: settings({ ntfyEnabled: true, ntfyTopic: "   " }) });
    t.show(<SettingsPage />);
    const box = section("ntfy");
    const send = within(box).getByRole("button", { name: "Send test" }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    set(within(box).getByPlaceholderText("Topic (pick something unique & secret)"), " ormex-owner-7f3a ");
    expect(stored().ntfyTopic).toBe(" ormex-owner-7f3a ");
    fireEvent.click(send);
    const [p] = await ntfy.waitForPublishes(1);
    expect([p.topic, p.title, p.message]).toEqual(["ormex-owner-7f3a", "Ormex test", "Your phone is connected 🎉"]);

    fireEvent.click(within(box).getByLabelText("Push notifications to my phone via ntfy"));
    expect(within(box).queryByRole("button", { name: "Send test" })).toBeNull();
    expect(stored()).toMatchObject({ ntfyEnabled: false, ntfyTopic: " ormex-owner-7f3a " });
  });
});

describe("provider panels", () => {
  let fake: FakeSignInServer;
  let signIns: ProviderSignIns & { anthropic: AnthropicAccountSignIn };
  beforeAll(async () => {
    fake = await startFakeSignInServer();
  });
  afterAll(async () => {
    await fake.close();
  });
  beforeEach(async () => {
    fake.reset();
    t = await teamKit({ settings: settings() });
    const deps = { platform: () => t.platform, settings: () => ({ ...DEFAULT_BUILD_SETTINGS, ...fake.buildSettings() }) };
    signIns = {
      anthropic: new AnthropicAccountSignIn(deps),
      openai: new CodexCredentials(() => t.platform),
      openRouter: new OpenRouterKeyExchange(deps),
    };
  });

  const showPage = () =>
    t.show(
      <ProviderSignInsProvider signIns={signIns}>
        <SettingsPage />
      </ProviderSignInsProvider>,
    );
  const panel = (id: string) => document.querySelector(`[data-provider-panel="${id}"]`) as HTMLElement;
  const statusLine = (id: string) => panel(id).querySelector("[data-status-line]")!.textContent;

  it("shows a key as connected as soon as its field is not empty, in a hidden field, written untrimmed", async () => {
    showPage();
    const gemini = panel("geminiKey");
    expect(within(gemini).getByText("Not connected")).toBeTruthy();
    const key = gemini.querySelector("input")!;
    expect(key.type).toBe("password");
    set(key, " ");
    expect(stored().geminiKey).toBe(" ");
    expect(within(gemini).getByText("✓ Connected")).toBeTruthy();

    // A key stored from elsewhere (the OpenRouter deep link) shows at once.
    inStore(() => t.store.getState().updateSettings({ openrouterKey: "sk-or-v1-abc" }));
    expect(within(panel("openrouter")).getByText("✓ Connected")).toBeTruthy();
    expect(document.body.textContent).not.toContain("sk-or-v1-abc");
  });

  it("signs in with an Anthropic account: code row, refused code kept with its error, then signed in", async () => {
    showPage();
    fireEvent.click(within(panel("anthropic")).getByRole("radio", { name: "Account sign-in" }));
    expect(stored().anthropicAuthMode).toBe("account");
    expect(statusLine("anthropic")).toBe("Checking…");
    await waitFor(() => expect(statusLine("anthropic")).toMatch(/^✗ Not signed in/));

    fireEvent.click(within(panel("anthropic")).getByRole("button", { name: /Sign in with Anthropic/ }));
    const code = await within(panel("anthropic")).findByPlaceholderText("Paste the code shown after authorizing (code#state)");
    const complete = within(panel("anthropic")).getByRole("button", { name: "Complete sign-in" }) as HTMLButtonElement;
    set(code, "   ");
    expect(complete.disabled).toBe(true);

    fake.answerNext("token", { status: 400, text: JSON.stringify({ error: "invalid_grant", error_description: "Code expired" }) });
    set(code, "stale-code#stale-state");
    fireEvent.click(complete);
    await waitFor(() => expect(statusLine("anthropic")).toMatch(/^Anthropic sign-in failed: .*Code expired/));
    expect((code as HTMLInputElement).value).toBe("stale-code#stale-state");

    const opened = t.platform.host.opened.at(-1)!;
    set(code, fake.approveAnthropic(opened));
    fireEvent.click(complete);
    await waitFor(() => expect(statusLine("anthropic")).toBe("✓ Signed in with your Anthropic account"));
    expect(within(panel("anthropic")).queryByPlaceholderText("Paste the code shown after authorizing (code#state)")).toBeNull();
    expect(statusLine("anthropic").startsWith("✓") && panel("anthropic").querySelector("[data-ok]")?.classList.contains("status-ok")).toBe(true);

    fireEvent.click(within(panel("anthropic")).getByRole("button", { name: "Sign out" }));
    await waitFor(() => expect(statusLine("anthropic")).toMatch(/^✗ Not signed in/));
  });

  it("reads the Codex sign-in for OpenAI's account mode and starts the OpenRouter sign-in in the browser", async () => {
    const file = join(t.platform.host.folders.home, ".codex/auth.json");
    await mkdir(dirname(file), { recursive: true });
    await writeFile(file, JSON.stringify({ OPENAI_API_KEY: "sk-proj-secret-wxyz" }));
    t.store.getState().updateSettings({ openaiAuthMode: "account" });
    showPage();
    await waitFor(() => expect(statusLine("openai")).toBe("✓ Signed in via Codex CLI (key …wxyz)"));

    fireEvent.click(within(panel("openrouter")).getByRole("button", { name: /Sign in with OpenRouter/ }));
    await waitFor(() => expect(t.platform.host.opened.some((u) => u.includes("/auth?callback_url=zozaredu"))).toBe(true));
  });
});
