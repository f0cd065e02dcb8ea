// Deep links of the program's scheme reach every window as an event whose
// payload is the list of URLs. The shell acts on the OpenRouter sign-in
// callback only; every other link is ignored.
//
// The host sends each link to every open window, but only the window that
// began the sign-in holds its verifier. That window exchanges the code and
// reports the outcome; it tells the other windows at once, so they stay quiet.
// When no window holds a sign-in (a callback after a restart), one window
// reports the failure: "main" when it is open, else the first window.
import { DEEP_LINK_EVENT } from "../../platform/constants";
import { errorText } from "../../platform/errorText";
import type { Platform } from "../../platform/types";
import { OpenRouterOAuth } from "../../providers/openRouterOAuth";
import type { StoreApi } from "../../store/storeTypes";

export const OPENROUTER_CALLBACK_PREFIX = "zozaredu://openrouter";

/** Payload `{ url, label }`: the window `label` holds the sign-in of this callback and handles it. */
export const OPENROUTER_HELD_EVENT = "shell.openrouter-held";

/** How long a window without the sign-in waits to hear that another window holds it. */
export const HELD_WAIT_MS = 1500;

/** The OpenRouter sign-in of one window. */
export interface OpenRouterSignIn {
  hasPendingSignIn(): boolean;
  /** Exchanges the callback URL for an API key; rejects with a text for the owner. */
  handleCallback(url: string): Promise<string>;
}

export interface DeepLinkDeps {
  platform: Platform;
  store: StoreApi;
  /** Defaults to this window's OpenRouter sign-in. */
  signIn?: OpenRouterSignIn;
  heldWaitMs?: number;
}

const isCallback = (url: unknown): url is string => typeof url === "string" && url.startsWith(OPENROUTER_CALLBACK_PREFIX);

function tell(p: Platform, text: string): void {
  // Message boxes are not waited for.
  try {
    void p.dialog.message(text).catch(() => undefined);
  } catch {
    // no dialog service: nothing to show it with
  }
}

/** Exchanges one callback and tells the owner the outcome. */
export async function completeSignIn(url: string, deps: DeepLinkDeps): Promise<void> {
  const signIn = deps.signIn ?? OpenRouterOAuth;
  try {
    const key = await signIn.handleCallback(url);
    deps.store.getState().updateSettings({ openrouterKey: key });
    tell(deps.platform, "OpenRouter connected — an API key was issued to your account and saved.");
  } catch (err) {
    tell(deps.platform, `OpenRouter sign-in failed: ${errorText(err)}`);
  }
}

/** Whether this window reports a callback that no window holds. */
async function isReporter(p: Platform): Promise<boolean> {
  const own = p.window.currentLabel();
  try {
    const labels = (await p.window.list()).map((w) => w.label);
    const reporter = labels.includes("main") ? "main" : labels[0];
    return reporter === undefined || reporter === own;
  } catch {
    return own === "main";
  }
}

async function otherWindowsOpen(p: Platform): Promise<boolean> {
  try {
    const own = p.window.currentLabel();
    return (await p.window.list()).some((w) => w.label !== own);
  } catch {
    return false;
  }
}

/**
 * Listens for deep links until the returned function is called. The links of
 * an event are handled in order, each after the previous one, and events in
 * the order they arrive. A failure to subscribe leaves the window deaf to
 * deep links.
 */
export function subscribeDeepLinks(deps: DeepLinkDeps): () => void {
  const p = deps.platform;
  const signIn = deps.signIn ?? OpenRouterOAuth;
  const waitMs = deps.heldWaitMs ?? HELD_WAIT_MS;
  const own = p.window.currentLabel();
  let stopped = false;
  const unlistens: Array<() => void> = [];
  let queue: Promise<void> = Promise.resolve();

  // Callbacks that another window said it holds, and windows waiting to hear it.
  const heldElsewhere = new Map<string, number>();
  const waiting = new Map<string, Set<() => void>>();
  const timers = new Set<ReturnType<typeof setTimeout>>();

  const onHeld = (payload: { url?: unknown; label?: unknown } | null) => {
    if (stopped || !isCallback(payload?.url) || payload.label === own) return;
    const url = payload.url;
    heldElsewhere.set(url, (heldElsewhere.get(url) ?? 0) + 1);
    for (const wake of waiting.get(url) ?? []) wake();
  };

  const takeHeld = (url: string): boolean => {
    const n = heldElsewhere.get(url) ?? 0;
    if (n === 0) return false;
    if (n === 1) heldElsewhere.delete(url);
    else heldElsewhere.set(url, n - 1);
    return true;
  };

  /** Resolves true when another window says it holds the callback, false after the wait. */
  const heardHeld = (url: string): Promise<boolean> =>
    new Promise((resolve) => {
      if (takeHeld(url)) return resolve(true);
      let set = waiting.get(url);
      if (!set) waiting.set(url, (set = new Set()));
      const done = (held: boolean) => {
        clearTimeout(timer);
        timers.delete(timer);
        set!.delete(wake);
        if (set!.size === 0) waiting.delete(url);
        resolve(held);
      };
      const wake = () => done(takeHeld(url));
      const timer = setTimeout(() => done(takeHeld(url)), waitMs);
      timers.add(timer);
      set.add(wake);
    });

  const handleUnheld = async (url: string) => {
    if (stopped) return;
    if ((await otherWindowsOpen(p)) && ((await heardHeld(url)) || !(await isReporter(p)))) return;
    if (!stopped) await completeSignIn(url, deps);
  };

  const onDeepLink = (urls: unknown) => {
    if (stopped || !Array.isArray(urls)) return;
    const callbacks = urls.filter(isCallback);
    if (callbacks.length === 0) return;
    // Decided when the link arrives: the sign-in it completes was begun before.
    const holder = signIn.hasPendingSignIn();
    if (holder) for (const url of callbacks) p.events.emit(OPENROUTER_HELD_EVENT, { url, label: own }).catch(() => undefined);
    queue = queue
      .then(async () => {
        for (const url of callbacks) {
          if (stopped) return;
          if (holder) await completeSignIn(url, deps);
          else await handleUnheld(url);
        }
      })
      .catch(() => undefined);
  };

  const listen = <T>(event: string, handler: (payload: T) => void) => {
    try {
      p.events
        .listen<T>(event, handler)
        .then((off) => {
          if (stopped) off();
          else unlistens.push(off);
        })
        .catch(() => undefined);
    } catch {
      // no event service: no deep links
    }
  };
  listen(OPENROUTER_HELD_EVENT, onHeld);
  listen(DEEP_LINK_EVENT, onDeepLink);

  return () => {
    stopped = true;
    for (const off of unlistens.splice(0)) off();
    for (const t of timers) clearTimeout(t);
    timers.clear();
    for (const set of waiting.values()) for (const wake of [...set]) wake();
  };
}
