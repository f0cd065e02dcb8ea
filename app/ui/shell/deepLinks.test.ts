import { vi } from "vitest";

import { seed } from "../../store/testing/storeKit";
import { subscribeDeepLinks, type OpenRouterSignIn } from "./deepLinks";
import { makeShellKit, type ShellKit, type ShellWindow } from "../testing/screenKit";

let k: ShellKit;
const stops: Array<() => void> = [];
beforeEach(async () => {
  k = await makeShellKit();
});
afterEach(async () => {
  for (const stop of stops.splice(0)) stop();
  await k.dispose();
});

function signIn(pending: boolean, key = "sk-or-v1-key"): OpenRouterSignIn & { handleCallback: ReturnType<typeof vi.fn> } {
  let held = pending;
  const handleCallback = vi.fn(async () => {
    if (!held) throw new Error("OpenRouter sign-in wasn't started from this session — try again.");
    held = false;
    return key;
  });
  return { hasPendingSignIn: () => held, handleCallback };
}

/** A window listening for deep links; company windows are added to the host's list. */
function listening(label: string, s: OpenRouterSignIn, heldWaitMs = 2000): ShellWindow {
  const w = k.window(label);
  seed(w.store, {}, `company-of-${label}`);
  if (label !== "main") {
    k.kit.host.windows.set(label, { label, title: `Ormex — ${label}`, url: "", visible: true, focused: false, width: 1180, height: 760 });
  }
  stops.push(subscribeDeepLinks({ platform: w.platform, store: w.store, signIn: s, heldWaitMs }));
  return w;
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const boxes = () => k.kit.host.dialogCalls.map((c) => `${c.label}: ${"text" in c ? c.text : c.kind}`);
const URL1 = "zozaredu://openrouter?code=one";

describe("OpenRouter callbacks across windows", () => {
  it("only the window that began the sign-in completes it; the others stay quiet", async () => {
    const mainSignIn = signIn(false);
    const main = listening("main", mainSignIn);
    const other = listening("company-b", signIn(true));
    k.kit.host.emitAll("deep-link", [URL1]);
    await vi.waitFor(() => expect(other.store.getState().data.settings.openrouterKey).toBe("sk-or-v1-key"));
    await vi.waitFor(() => expect(boxes()).toEqual(["company-b: OpenRouter connected — an API key was issued to your account and saved."]));
    await vi.waitFor(() => expect(mainSignIn.hasPendingSignIn()).toBe(false));
    await settle();
    expect(mainSignIn.handleCallback).not.toHaveBeenCalled();
    expect(main.store.getState().data.settings.openrouterKey).toBe("");
  });

  it("when no window began it, the window main alone reports the failure", async () => {
    const signIns = [signIn(false), signIn(false), signIn(false)];
    const others = [listening("company-a", signIns[0], 30), listening("company-b", signIns[2], 30)];
    listening("main", signIns[1], 30);
    // A window that does not report has decided once it has asked for the window list twice.
    const lists = others.map((w) => vi.spyOn(w.platform.window, "list"));
    k.kit.host.emitAll("deep-link", [URL1]);
    await vi.waitFor(() => expect(boxes()).toHaveLength(1));
    expect(boxes()).toEqual(["main: OpenRouter sign-in failed: OpenRouter sign-in wasn't started from this session — try again."]);
    await vi.waitFor(() => expect(lists.map((l) => l.mock.settledResults.length)).toEqual([2, 2]));
    await settle();
    expect(boxes()).toHaveLength(1);
    expect(signIns.map((s) => s.handleCallback.mock.calls.length)).toEqual([0, 1, 0]);
  });

  it("with main closed, the first window reports", async () => {
    const signIns = [signIn(false), signIn(false)];
    listening("company-a", signIns[0], 30);
    listening("company-b", signIns[1], 30);
    await k.kit.platform.window.close("main");
    k.kit.host.emitAll("deep-link", [URL1]);
    await vi.waitFor(() => expect(boxes()).toHaveLength(1));
    expect(boxes()[0]).toMatch(/^company-a: OpenRouter sign-in failed: /);
  });
});
