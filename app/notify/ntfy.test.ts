import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { closedPortURL } from "../../tests/fixtures/fakeProvider";
import { decodeEncodedWords } from "../../tests/fixtures/ntfyRecorder";
import { buildSettings, overrideBuildSettings } from "../buildSettings";
import { headerText } from "./headerText";
import { NTFY_MESSAGE_BYTES, ntfyMessageText, ntfyTopicPath, postToNtfy } from "./ntfy";
import { makeNotifyKit, settingsWith, type NotifyKit } from "./testing/notifyKit";

const utf8Length = (s: string) => new TextEncoder().encode(s).length;

describe("header text", () => {
  it.each([
    ["plain ASCII stays as it is", "Ormex test", "Ormex test"],
    ["an empty title stays empty", "", ""],
  ])("%s", (_name, title, sent) => {
    expect(headerText(title)).toBe(sent);
  });

  it.each([
    ["an emoji title", "✅ WEB-3 done"],
    ["accents", "Ünïcödé — “quoted”"],
    ["a title that looks like an encoded word", "see =?UTF-8?B?x?= here"],
    ["a line break", "two\nlines"],
    ["a long title of emoji pairs", "🔐".repeat(60) + " approval needed for a very long command line"],
  ])("%s is sent as ASCII encoded words that decode to the title", (_name, title) => {
    const sent = headerText(title);
    expect(sent).toMatch(/^[\x20-\x7e]+$/);
    for (const word of sent.split(" ")) expect(word.length).toBeLessThanOrEqual(75);
    expect(decodeEncodedWords(sent)).toBe(title);
  });
});

describe("topic path", () => {
  it.each([
    ["a plain topic", "alerts_42", "/alerts_42"],
    ["a blank and a slash stay in one segment", "a b/c", "/a%20b%2Fc"],
    ["the unreserved marks", "x-_.!~*'()", "/x-_.!~*'()"],
    ["a query or fragment mark", "a?b#c", "/a%3Fb%23c"],
    ["letters outside ASCII", "ü", "/%C3%BC"],
    ["a single dot (a step, not a topic)", ".", null],
    ["two dots (a step up, not a topic)", "..", null],
  ])("%s", (_name, topic, path) => {
    expect(ntfyTopicPath(topic)).toBe(path);
  });
});

describe("message text", () => {
  it("keeps a text that fits", () => {
    expect(ntfyMessageText("Task 7 is done")).toBe("Task 7 is done");
  });

  it("cuts a longer text to whole characters within the message limit", () => {
    const text = "é🎉".repeat(2000);
    const out = ntfyMessageText(text);
    expect(utf8Length(out)).toBeLessThanOrEqual(NTFY_MESSAGE_BYTES);
    expect(out.endsWith("…")).toBe(true);
    expect(text.startsWith(out.slice(0, -1))).toBe(true);
    expect(out).not.toMatch(/[\ud800-\udbff](?![\udc00-\udfff])/);
  });
});

describe("postToNtfy", () => {
  let kit: NotifyKit;
  beforeAll(async () => {
    kit = await makeNotifyKit();
  });
  afterAll(async () => {
    await kit.close();
  });

  it.each([
    ["on with a topic", { ntfyEnabled: true, ntfyTopic: "ormex-a1" }, "ormex-a1"],
    ["a topic with blanks around it goes to the trimmed topic", { ntfyEnabled: true, ntfyTopic: "  ormex-a2 \t" }, "ormex-a2"],
    ["a topic of blanks posts nothing", { ntfyEnabled: true, ntfyTopic: "   " }, null],
    ["ntfy off posts nothing", { ntfyEnabled: false, ntfyTopic: "ormex-a3" }, null],
  ])("%s", async (_name, settings, topic) => {
    const w = await kit.window({ settings: settingsWith(settings) });
    const before = kit.ntfy.requests.length;
    await postToNtfy(w.store, "✅ WEB-3 done", "Ship the landing page 🎉");
    const requests = kit.ntfy.requests.slice(before);
    if (topic === null) {
      expect(requests).toEqual([]);
      return;
    }
    expect(requests.map((r) => [r.method, r.rawPath])).toEqual([["POST", `/${topic}`]]);
    const published = kit.ntfy.published.at(-1)!;
    expect(published).toMatchObject({ topic, title: "✅ WEB-3 done", message: "Ship the landing page 🎉" });
    expect(published.contentType).toMatch(/^text\/plain/);
  });

  it("posts a topic holding a blank and a slash as one encoded segment, and takes the refusal quietly", async () => {
    const w = await kit.window({ settings: settingsWith({ ntfyEnabled: true, ntfyTopic: "my topic/x" }) });
    const before = kit.ntfy.requests.length;
    await expect(postToNtfy(w.store, "t", "b")).resolves.toBeUndefined();
    expect(kit.ntfy.requests.slice(before).map((r) => r.rawPath)).toEqual(["/my%20topic%2Fx"]);
  });

  it("takes a server error and an unreachable server quietly", async () => {
    const w = await kit.window({ settings: settingsWith({ ntfyEnabled: true, ntfyTopic: "ormex-err" }) });
    kit.ntfy.failNext(500);
    await expect(postToNtfy(w.store, "t", "b")).resolves.toBeUndefined();
    const saved = buildSettings().ntfyURL;
    overrideBuildSettings({ ...buildSettings(), ntfyURL: await closedPortURL() });
    try {
      await expect(postToNtfy(w.store, "t", "b")).resolves.toBeUndefined();
    } finally {
      overrideBuildSettings({ ...buildSettings(), ntfyURL: saved });
    }
  });
});
