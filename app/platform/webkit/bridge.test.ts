import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A stand-in for the page's `window` inside the host: the script message
// handler "ormex", which answers as the host does (a text as itself behind
// U+0001, anything else as JSON text), and the host's DOM event.
function installHostWindow(answer: (message: { cmd: string; args: unknown }) => Promise<unknown>) {
  const target = new EventTarget();
  const postMessage = vi.fn(async (message: { cmd: string; args: unknown }) => {
    const value = (await answer(message)) ?? null;
    return typeof value === "string" ? `\u0001${value}` : JSON.stringify(value);
  });
  const win = {
    webkit: { messageHandlers: { ormex: { postMessage } } },
    __ORMEX__: { label: "company-c1" },
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
    dispatchEvent: target.dispatchEvent.bind(target),
  };
  vi.stubGlobal("window", win);
  const emit = (event: string, payload: unknown) =>
    target.dispatchEvent(new CustomEvent("ormex:event", { detail: { event, payload } }));
  return { postMessage, emit };
}

async function freshBridge() {
  vi.resetModules();
  return import("./bridge");
}

describe("bridge", () => {
  beforeEach(() => vi.unstubAllGlobals());
  afterEach(() => vi.unstubAllGlobals());

  it("resolves a text answer as it is, whatever it looks like", async () => {
    const texts = ["", "plain", "123", "null", '{"a": 1}', '"quoted"', "\u0001 mark inside", "line\nend ✓ 😀"];
    installHostWindow(async ({ args }) => (args as { i: number }).i < texts.length ? texts[(args as { i: number }).i] : { text: "x" });
    const bridge = await freshBridge();
    for (const [i, text] of texts.entries()) await expect(bridge.invoke("fs.read_text", { i })).resolves.toBe(text);
    await expect(bridge.invoke("fs.read_text", { i: texts.length })).resolves.toEqual({ text: "x" });
  });

  it("posts {cmd, args} and resolves the host's answer", async () => {
    const host = installHostWindow(async ({ cmd }) => (cmd === "app.version" ? "1.1.2" : undefined));
    const bridge = await freshBridge();
    await expect(bridge.invoke("app.version")).resolves.toBe("1.1.2");
    await expect(bridge.invoke("window.close", { label: "main" })).resolves.toBeNull();
    expect(host.postMessage.mock.calls.map((c) => c[0])).toEqual([
      { cmd: "app.version", args: {} },
      { cmd: "window.close", args: { label: "main" } },
    ]);
    expect(bridge.currentLabel()).toBe("company-c1");
    expect(bridge.hostAvailable()).toBe(true);
  });

  it.each([
    ["an Error", new Error('unknown command "nope"')],
    ["a plain object", { message: 'unknown command "nope"' }],
    ["a text", 'unknown command "nope"'],
  ])("rejects with the plain failure text when the host throws %s", async (_case, thrown) => {
    installHostWindow(async () => {
      throw thrown;
    });
    const bridge = await freshBridge();
    const failure = await bridge.invoke("nope").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe('unknown command "nope"');
  });

  it("fails clearly outside the host", async () => {
    vi.stubGlobal("window", { addEventListener() {}, removeEventListener() {} });
    const bridge = await freshBridge();
    expect(bridge.hostAvailable()).toBe(false);
    expect(bridge.currentLabel()).toBe("");
    await expect(bridge.invoke("app.version")).rejects.toThrow("The Ormex host is not available in this page.");
  });

  it("delivers each event to its listeners until they unlisten", async () => {
    const host = installHostWindow(async () => null);
    const bridge = await freshBridge();
    const links: unknown[] = [];
    const created: unknown[] = [];
    const stopLinks = bridge.listen<string[]>(bridge.DEEP_LINK_EVENT, (p) => links.push(p));
    bridge.listen(bridge.WINDOW_CREATED_EVENT, (p) => created.push(p));
    host.emit("deep-link", ["zozaredu://openrouter?code=1"]);
    host.emit("window-created", { label: "company-c2" });
    host.emit("other", 1);
    stopLinks();
    stopLinks(); // twice is harmless
    host.emit("deep-link", ["zozaredu://openrouter?code=2"]);
    expect(links).toEqual([["zozaredu://openrouter?code=1"]]);
    expect(created).toEqual([{ label: "company-c2" }]);
  });

  it("a failing listener does not keep the event from the others, and one may unlisten another while called", async () => {
    const host = installHostWindow(async () => null);
    const bridge = await freshBridge();
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const calls: string[] = [];
    let stopThird = () => {};
    bridge.listen("e", () => {
      calls.push("first");
      stopThird();
      throw new Error("boom");
    });
    bridge.listen("e", () => calls.push("second"));
    stopThird = bridge.listen("e", () => calls.push("third"));
    host.emit("e", null);
    host.emit("e", null);
    expect(calls).toEqual(["first", "second", "third", "first", "second"]);
    expect(errors).toHaveBeenCalledTimes(2);
    errors.mockRestore();
  });
});
