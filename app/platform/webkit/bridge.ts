/**
 * The low-level bridge to the host. Only app/platform/webkit/ imports this.
 *
 * Calls: `invoke(name, args)` posts `{cmd, args}` to the script message handler
 * "ormex" and resolves with the host's JSON answer, sent as JSON text and parsed here (null for "nothing"; a
 * text answer comes as itself behind the mark U+0001); on
 * failure it rejects with an `Error` whose message is the host's plain failure
 * text. Arguments are one JSON object; names are either the eleven host
 * commands ("run_shell", camelCase keys) or namespaced platform services
 * ("fs.write_text"). Services are open only to the window "main" and the
 * company windows "company-*"; every call is refused outside the application's
 * own pages. An unknown name rejects with `unknown command "<name>"`.
 *
 * Services of the bridge itself (all answer null unless noted):
 *   window.create    {label, url, title, width, height, minWidth?, minHeight?}
 *                    url is relative to the app ("index.html?company=x");
 *                    a window with that label must not exist yet
 *   window.list      {}                → [{label, title, visible, focused}]
 *   window.find      {label}           → {label, title, visible, focused} | null
 *   window.focus     {label}           (shows it and brings it to the front)
 *   window.show      {label}
 *   window.close     {label}
 *   window.set_title {label, title}
 *   events.emit      {event, payload?} to every window (this one included)
 *   events.emit_to   {label, event, payload?}
 *   app.version | app.name | app.identifier  {} → text
 *   deep_link.get_current {}           → [url] | null
 *
 * Events: the host dispatches a DOM `CustomEvent("ormex:event")` on `window`
 * with `detail = {event, payload}`; `listen(event, handler)` subscribes to one
 * event name and returns the function that unsubscribes. Events the host
 * sends: "deep-link" (payload: string[] of URLs, to every window, after a
 * second launch with one zozaredu:// link) and "window-created" (payload:
 * {label}, to every window when a window opens).
 *
 * `currentLabel()` is the label of this window (set by the host before any
 * page script runs).
 */

import { refuseCallArgs } from "../callLimits";
import { errorText } from "../errorText";

export const DEEP_LINK_EVENT = "deep-link";
export const WINDOW_CREATED_EVENT = "window-created";
export const HOST_EVENT = "ormex:event";
/** U+0001 before an answer that is a text, sent as it is rather than as JSON (bridge.h). */
const TEXT_ANSWER_MARK = 1;

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface HostWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  __ORMEX__?: { label: string };
  addEventListener(type: string, listener: (e: Event) => void): void;
  removeEventListener(type: string, listener: (e: Event) => void): void;
}

function hostWindow(): HostWindow | undefined {
  return typeof window === "undefined" ? undefined : (window as unknown as HostWindow);
}

function handler(): MessageHandler {
  const h = hostWindow()?.webkit?.messageHandlers?.ormex;
  if (!h) throw new Error("The Ormex host is not available in this page.");
  return h;
}

/** True when the page runs inside the host (the message handler exists). */
export function hostAvailable(): boolean {
  return !!hostWindow()?.webkit?.messageHandlers?.ormex;
}

export function currentLabel(): string {
  return hostWindow()?.__ORMEX__?.label ?? "";
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const refusal = refuseCallArgs(args);
  if (refusal !== null) throw new Error(refusal);
  let answer: unknown;
  try {
    answer = await handler().postMessage({ cmd, args });
  } catch (e) {
    // The host's text arrives as the message of whatever was thrown.
    throw new Error(errorText(e));
  }
  // The host answers with JSON text (see bridge.cpp: objects do not cross
  // safely), or with a text answer as itself behind its mark.
  if (typeof answer !== "string") return (answer === undefined ? null : answer) as T;
  if (answer.charCodeAt(0) === TEXT_ANSWER_MARK) return answer.slice(1) as T;
  return JSON.parse(answer) as T;
}

type Listener = (payload: unknown) => void;
const listeners = new Map<string, Set<Listener>>();
let subscribed = false;

function onHostEvent(e: Event): void {
  const detail = (e as CustomEvent<{ event?: unknown; payload?: unknown }>).detail;
  if (!detail || typeof detail.event !== "string") return;
  const set = listeners.get(detail.event);
  if (!set) return;
  // A copy, so a handler may unlisten (itself or others) while being called.
  for (const fn of [...set]) {
    try {
      fn(detail.payload);
    } catch (err) {
      console.error(`listener of "${detail.event}" failed`, err);
    }
  }
}

export function listen<T>(event: string, fn: (payload: T) => void): () => void {
  const w = hostWindow();
  if (w && !subscribed) {
    w.addEventListener(HOST_EVENT, onHostEvent);
    subscribed = true;
  }
  const wrapped: Listener = (payload) => fn(payload as T);
  let set = listeners.get(event);
  if (!set) listeners.set(event, (set = new Set()));
  set.add(wrapped);
  return () => {
    const s = listeners.get(event);
    if (!s) return;
    s.delete(wrapped);
    if (s.size === 0) listeners.delete(event);
  };
}
