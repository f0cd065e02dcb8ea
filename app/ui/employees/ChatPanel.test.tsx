// @vitest-environment jsdom
import { fireEvent, screen } from "@testing-library/react";

import { employee } from "../../store/testing/storeKit";
import type { ChatMessage } from "../../store/model";
import { ChatPanel } from "./ChatPanel";
import { inStore, teamKit, type TeamKit } from "../testing/screenKit";

const ada = employee("Ada");
const bob = employee("Bob", { provider: "openai", modelID: "gpt-5.1" });
const msg = (id: string, role: ChatMessage["role"], text: string, over: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  role,
  text,
  date: "2026-03-01T10:00:00.000Z",
  ...over,
});

let t: TeamKit;
beforeEach(async () => {
  t = await teamKit({ employees: [ada, bob] });
});
afterEach(async () => {
  await t.dispose();
});

const box = () => screen.getByPlaceholderText("Assign work or ask a question… (Enter to send)") as HTMLTextAreaElement;
const sendButton = () => screen.getByRole("button", { name: /Send/ }) as HTMLButtonElement;

describe("ChatPanel composer", () => {
  it("sends the trimmed text on Enter, empties the box at once, and leaves the owner's line to the turn", () => {
    t.show(<ChatPanel employeeId={ada.id} />);
    fireEvent.change(box(), { target: { value: "   \n  " } });
    expect(sendButton().disabled).toBe(true);
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(t.hooks.runAgentTurn).not.toHaveBeenCalled();

    fireEvent.change(box(), { target: { value: "  write the report @Bob \n" } });
    fireEvent.keyDown(box(), { key: "Enter", shiftKey: true });
    expect(t.hooks.runAgentTurn).not.toHaveBeenCalled();
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(box().value).toBe("");
    expect(t.hooks.runAgentTurn).toHaveBeenCalledWith(t.store, ada.id, "write the report @Bob");
    expect(t.hooks.answerChatMention).toHaveBeenCalledWith(t.store, bob.id, "You", "write the report @Bob", "Ada");
    expect(t.data().conversations[ada.id]).toBeUndefined();
  });

  it("offers Stop while the employee works, sends nothing and keeps the typed text", () => {
    t.show(<ChatPanel employeeId={ada.id} />);
    inStore(() => t.store.getState().setBusy(ada.id, true, "backup: OpenAI/gpt-5.1"));
    fireEvent.change(box(), { target: { value: "one more thing" } });
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(box().value).toBe("one more thing");
    expect(t.hooks.runAgentTurn).not.toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: /Send/ })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: /Stop/ }));
    expect(t.hooks.cancelAgentTurn).toHaveBeenCalledWith(t.store, ada.id);
  });
});

describe("ChatPanel messages", () => {
  it("shows the model badge, the working line and meta lines only under paid replies", () => {
    const { container } = t.show(<ChatPanel employeeId={ada.id} />);
    expect(screen.getByText("Say hello, or give Ada a task.")).toBeTruthy();
    expect(container.querySelector(".modelbadge")!.textContent).toBe("Claude · claude-sonnet-5");

    const s = t.store.getState();
    inStore(() => s.appendMessage(ada.id, msg("m1", "user", "hi")));
    inStore(() => s.appendMessage(ada.id, msg("m2", "assistant", "hello", { cost: 0.0123, inputTokens: 1500, outputTokens: 32 })));
    inStore(() => s.appendMessage(ada.id, msg("m3", "assistant", "free", { cost: 0 })));
    inStore(() => s.appendMessage(ada.id, msg("m4", "system", "⚠️ No key", { cost: 1 })));
    inStore(() => s.setBusy(ada.id, true, "backup: OpenAI/gpt-5.1"));

    const bubbles = [...container.querySelectorAll(".msg")].map((b) => [b.className, b.textContent]);
    expect(bubbles).toEqual([
      ["msg user", "hi"],
      ["msg assistant", "hello1532 tokens · $0.0123"],
      ["msg assistant", "free"],
      ["msg system", "⚠️ No key"],
      ["msg assistant muted", "Ada is working · backup: OpenAI/gpt-5.1…"],
    ]);
    expect(container.querySelector(".modelbadge")!.textContent).toBe("backup: OpenAI/gpt-5.1");

    inStore(() => s.setBusy(ada.id, false));
    expect(container.querySelector("[data-working]")).toBeNull();
    expect(container.querySelector(".modelbadge")!.textContent).toBe("Claude · claude-sonnet-5");
  });

  it("clears the chat at once, even while the employee works", () => {
    const { container } = t.show(<ChatPanel employeeId={ada.id} />);
    inStore(() => t.store.getState().appendMessage(ada.id, msg("m1", "user", "hi")));
    inStore(() => t.store.getState().setBusy(ada.id, true, "claude-sonnet-5"));
    fireEvent.click(screen.getByRole("button", { name: "Clear chat" }));
    expect(t.data().conversations[ada.id]).toBeUndefined();
    expect(container.querySelectorAll(".msg:not([data-working])")).toHaveLength(0);
    expect(t.dialogs("ask")).toEqual([]);
  });
});

describe("ChatPanel read marking", () => {
  it("keeps an open chat read, follows another employee, and lets replies count again once closed", () => {
    t.store.setState({ unread: { [ada.id]: 3, [bob.id]: 2 } });
    const view = t.show(<ChatPanel employeeId={ada.id} />);
    expect(t.store.getState().currentChat).toBe(ada.id);
    expect(t.store.getState().unread[ada.id]).toBe(0);

    inStore(() => t.store.getState().appendMessage(ada.id, msg("m1", "assistant", "done")));
    expect(t.store.getState().unread[ada.id]).toBe(0);

    view.rerender(<ChatPanel employeeId={bob.id} />);
    expect(t.store.getState().currentChat).toBe(bob.id);
    expect(t.store.getState().unread[bob.id]).toBe(0);

    view.unmount();
    expect(t.store.getState().currentChat).toBeNull();
    inStore(() => t.store.getState().appendMessage(bob.id, msg("m2", "assistant", "later")));
    expect(t.store.getState().unread[bob.id]).toBe(1);
  });
});
