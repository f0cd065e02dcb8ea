// The owner's chat with one employee: the messages of its conversation, what
// it is working on and with which model, and a composer that starts a turn.
// The panel keeps the store's open-chat marker and unread counts in step with
// what the owner sees.
import { memo, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";

import type { ChatMessage } from "../../store/model";
import { SvgIcon, useWindowStore, useWindowStoreApi } from "../shell";
import { MentionText } from "../controls/MentionText";
import { chatMetaLine, mainModelLabel, workingLine } from "../controls/labels";

const NO_MESSAGES: ChatMessage[] = [];

export interface ChatPanelProps {
  employeeId: string;
}

export function ChatPanel({ employeeId }: ChatPanelProps) {
  const store = useWindowStoreApi();
  const employee = useWindowStore((s) => s.data.employees.find((e) => e.id === employeeId));
  const employees = useWindowStore((s) => s.data.employees);
  const messages = useWindowStore((s) => s.data.conversations[employeeId] ?? NO_MESSAGES);
  const busy = useWindowStore((s) => s.busy[employeeId] === true);
  const activeModel = useWindowStore((s) => s.activeModel[employeeId] ?? "");
  const list = useRef<HTMLDivElement>(null);

  const names = useMemo(() => employees.map((e) => e.name), [employees]);
  const count = messages.length;

  // Showing a chat (again, or another one, or with new messages) reads it.
  useEffect(() => {
    store.getState().markChatRead(employeeId);
  }, [store, employeeId, count]);

  // Once the panel goes, no chat is open: replies raise unread counts again.
  useEffect(() => () => store.setState({ currentChat: null }), [store]);

  useEffect(() => {
    const el = list.current;
    if (el && typeof el.scrollTo === "function") el.scrollTo({ top: el.scrollHeight, behavior: "smooth" });
  }, [count, busy]);

  if (!employee) return null;

  return (
    <div className="chat emp-chat" data-chat-panel={employeeId}>
      <div className="row emp-chat-bar">
        <span className="modelbadge items-center">
          <SvgIcon name="cpu" size={11} />
          {activeModel !== "" ? activeModel : mainModelLabel(employee)}
        </span>
        <span className="flex-1" />
        <button type="button" onClick={() => store.getState().clearConversation(employeeId)}>
          Clear chat
        </button>
      </div>

      {/* A log: a screen reader reads each new message; the focus lets the keyboard scroll back. */}
      <div className="msgs" ref={list} role="log" aria-label={`Chat with ${employee.name}`} tabIndex={0}>
        {count === 0 && <div className="muted">Say hello, or give {employee.name} a task.</div>}
        <MessageList messages={messages} names={names} />
        {busy && (
          <div className="msg assistant muted" data-working="">
            {workingLine(employee.name, activeModel)}
          </div>
        )}
      </div>

      <Composer employeeId={employeeId} employeeName={employee.name} busy={busy} />
    </div>
  );
}

/** The conversation's messages: drawn again only when they change, never for a keystroke in the composer. */
const MessageList = memo(function MessageList({ messages, names }: { messages: readonly ChatMessage[]; names: readonly string[] }) {
  return (
    <>
      {messages.map((m) => {
        const meta = chatMetaLine(m);
        return (
          <div key={m.id} className={`msg ${m.role}`}>
            <MentionText text={m.text} names={names} />
            {meta !== null && <div className="meta">{meta}</div>}
          </div>
        );
      })}
    </>
  );
});

/** The draft lives here, so typing re-draws the composer alone. */
function Composer({ employeeId, employeeName, busy }: { employeeId: string; employeeName: string; busy: boolean }) {
  const store = useWindowStoreApi();
  const [draft, setDraft] = useState("");

  const send = () => {
    const text = draft.trim();
    if (text === "" || store.getState().busy[employeeId] === true) return;
    setDraft("");
    store.getState().sendMessage(employeeId, text);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    send();
  };

  return (
    <div className="composer">
      <textarea
        aria-label={`Message to ${employeeName}`}
        value={draft}
        placeholder="Assign work or ask a question… (Enter to send)"
        onChange={(e) => setDraft(e.target.value)}
        onKeyDown={onKeyDown}
        rows={1}
      />
      {busy ? (
        <button type="button" className="danger" onClick={() => store.getState().requestCancelWork(employeeId)}>
          <span className="row gap-5">
            <SvgIcon name="stop" size={13} />
            Stop
          </span>
        </button>
      ) : (
        <button type="button" className="primary" disabled={draft.trim() === ""} onClick={send}>
          <span className="row gap-5">
            <SvgIcon name="send" size={13} />
            Send
          </span>
        </button>
      )}
    </div>
  );
}
