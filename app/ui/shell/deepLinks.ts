// Deep links of the program's scheme reach every window as an event whose
// payload is the list of URLs. The shell acts on the OpenRouter sign-in
// callback only; every other link is ignored.
import { DEEP_LINK_EVENT } from "../../platform/constants";
import type { Platform } from "../../platform/types";
import { OpenRouterOAuth } from "../../providers/openRouterOAuth";
import type { StoreApi } from "../../store/storeTypes";

export const OPENROUTER_CALLBACK_PREFIX = "zozaredu://openrouter";

/** Exchanges the callback URL for an OpenRouter API key; rejects with a text for the owner. */
export type OpenRouterCallbackHandler = (url: string) => Promise<string>;

/** This window's OpenRouter sign-in: only the window that began it holds its verifier. */
const windowSignIn: OpenRouterCallbackHandler = (url) => OpenRouterOAuth.handleCallback(url);

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export interface DeepLinkDeps {
  platform: Platform;
  store: StoreApi;
  /** Defaults to this window's OpenRouter sign-in. */
  handleCallback?: OpenRouterCallbackHandler;
}

function tell(p: Platform, text: string): void {
  // Message boxes are not waited for.
  try {
    void p.dialog.message(text).catch(() => undefined);
  } catch {
    // no dialog service: nothing to show it with
  }
}

/** Handles the links of one event, one after another. */
export async function handleDeepLinks(urls: unknown, deps: DeepLinkDeps): Promise<void> {
  if (!Array.isArray(urls)) return;
  const handler = deps.handleCallback ?? windowSignIn;
  for (const url of urls) {
    if (typeof url !== "string" || !url.startsWith(OPENROUTER_CALLBACK_PREFIX)) continue;
    try {
      const key = await handler(url);
      deps.store.getState().updateSettings({ openrouterKey: key });
      tell(deps.platform, "OpenRouter connected — an API key was issued to your account and saved.");
    } catch (err) {
      tell(deps.platform, `OpenRouter sign-in failed: ${errorText(err)}`);
    }
  }
}

/**
 * Listens for deep links until the returned function is called. Events are
 * handled in the order they arrive, each after the previous one is done.
 * A failure to subscribe leaves the window deaf to deep links.
 */
export function subscribeDeepLinks(deps: DeepLinkDeps): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  let queue: Promise<void> = Promise.resolve();
  const onEvent = (urls: unknown) => {
    if (stopped) return;
    queue = queue.then(() => handleDeepLinks(urls, deps)).catch(() => undefined);
  };
  try {
    deps.platform.events
      .listen<unknown>(DEEP_LINK_EVENT, onEvent)
      .then((off) => {
        if (stopped) off();
        else unlisten = off;
      })
      .catch(() => undefined);
  } catch {
    // no event service: no deep links
  }
  return () => {
    stopped = true;
    unlisten?.();
    unlisten = null;
  };
}
