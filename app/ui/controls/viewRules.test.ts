import { newConnector } from "../../connectors";
import { employee } from "../../store/testing/storeKit";
import type { ConnectorRecord } from "../../store/model";
import { accessButtonLabel, accessLabel, canSaveConnector, cardStatus, editedFields, editorTexts, withAccess, withEdits, withToolEnabled } from "../connectors/connectorView";
import { backupPicker, lightPicker, mediumPicker, mergeIntoCurrent, newHire, recordToStore, AVATAR_EMOJI } from "../employees/employeeDraft";
import { budgetLine, chatMetaLine, employeeSkillsFileName, mainModelLabel, workingLine } from "./labels";
import { isSkillsFile, skillsFileCount } from "../skills/skillsFile";

describe("chat and profile texts", () => {
  it.each([
    [{ role: "assistant", cost: 0.0123, inputTokens: 1500, outputTokens: 32 }, "1532 tokens · $0.0123"],
    [{ role: "assistant", cost: 0.00004, inputTokens: 10 }, "10 tokens · $0.0000"],
    [{ role: "assistant", cost: 2.5 }, "0 tokens · $2.5000"],
    [{ role: "assistant", cost: 0, inputTokens: 9 }, null],
    [{ role: "assistant" }, null],
    [{ role: "user", cost: 1 }, null],
    [{ role: "system", cost: 1 }, null],
  ] as const)("meta line of %j is %j", (m, expected) => {
    expect(chatMetaLine(m)).toBe(expected);
  });

  it("writes the working line with the model label only when there is one", () => {
    expect(workingLine("Ada", "backup: OpenAI/gpt-5.1")).toBe("Ada is working · backup: OpenAI/gpt-5.1…");
    expect(workingLine("Ada", "")).toBe("Ada is working…");
  });

  it("labels models and budgets", () => {
    expect(mainModelLabel({ provider: "anthropic", modelID: "claude-sonnet-5" })).toBe("Claude · claude-sonnet-5");
    expect(mainModelLabel({ provider: "mystery" as never, modelID: "m" })).toBe("mystery · m");
    expect(budgetLine(12.5, 20)).toBe("$12.50 / $20.00");
    expect(budgetLine(3, 0)).toBe("$3.00 (unlimited)");
    expect(budgetLine(3, -5)).toBe("$3.00 (unlimited)");
  });

  it("names an employee's skills file from every word of the name", () => {
    expect(employeeSkillsFileName("Ada  Lovelace")).toBe("ada-lovelace-skills.ormexskills.json");
  });
});

describe("skills file check", () => {
  it.each([
    ['{"version":1,"skills":[{"name":"a"}]}', true, 1],
    ['{"skills":[{},{}],"version":"x"}', true, 2],
    ['{"version":1,"skills":[]}', false, 0],
    ['{"skills":{"name":"a"}}', false, 0],
    ["[1,2]", false, 0],
    ["null", false, 0],
    ["not json", false, 0],
  ])("%s", (text, ok, count) => {
    expect(isSkillsFile(text)).toBe(ok);
    expect(skillsFileCount(text)).toBe(count);
  });
});

describe("employee editor rules", () => {
  const now = new Date("2026-03-04T05:06:07.000Z");

  it("starts a hire with the defaults and the time the form opened", () => {
    const hire = newHire(now);
    expect(hire).toMatchObject({ name: "", title: "", department: "General", emoji: "\u{1F9D1}\u200D\u{1F4BC}", colorHex: "#5B8DEF" });
    expect(hire).toMatchObject({ provider: "anthropic", modelID: "claude-sonnet-5", status: "active", managerID: null, createdAt: now.toISOString() });
    expect([hire.allowShell, hire.allowFiles, hire.learningEnabled, hire.monthlyBudget]).toEqual([false, true, true, 0]);
    expect(hire.routingEnabled).toBeUndefined();
    expect(AVATAR_EMOJI).toHaveLength(20);
    expect(new Set(AVATAR_EMOJI).size).toBe(20);
  });

  it.each([
    ["  ", "blank"],
    [" BOSS ", "reserved"],
    ["ormex", "reserved"],
    ["You", "reserved"],
  ])("refuses the name %j as %s", (name, reason) => {
    expect(recordToStore({ ...newHire(now), name })).toEqual({ ok: false, reason });
  });

  it("trims the name and title, titles an untitled hire and accepts names that only begin with a reserved word", () => {
    const check = recordToStore({ ...newHire(now), name: "  Bossanova ", title: "   " });
    expect(check.ok && [check.record.name, check.record.title]).toEqual(["Bossanova", "Generalist"]);
  });

  it("stores the pair the Backup picker shows", () => {
    const base = { ...newHire(now), name: "Ada", backupEnabled: true };
    const check = recordToStore(base);
    expect(check.ok && [check.record.backupProvider, check.record.backupModel]).toEqual(["openai", "gpt-5.1"]);
    const gemini = recordToStore({ ...base, backupProvider: "gemini" });
    expect(gemini.ok && gemini.record.backupModel).toBe("gemini-2.5-pro");
    const off = recordToStore({ ...base, backupEnabled: false });
    expect(off.ok && off.record.backupProvider).toBeUndefined();
  });

  it("shows tier and backup fallbacks without storing them", () => {
    const e = employee("Ada", { provider: "openai", modelID: "gpt-5.1", routingEnabled: true });
    expect(mediumPicker(e)).toEqual({ provider: "openai", model: "gpt-5" });
    expect(lightPicker(e)).toEqual({ provider: "openai", model: "gpt-5-mini" });
    expect(lightPicker({ ...e, lightProvider: "gemini" })).toEqual({ provider: "gemini", model: "gemini-2.5-flash" });
    expect(backupPicker(e)).toEqual({ provider: "openai", model: "gpt-5.1" });
    // A field the owner emptied stays empty while typing.
    expect(mediumPicker({ ...e, mediumModel: "" }).model).toBe("");
  });

  it("writes the form over the record as the store holds it, keeping what a turn recorded meanwhile", () => {
    const opened = employee("Ada", { monthlySpend: { "2026-03": 1 }, memoryNotes: ["a"] });
    const now = { ...opened, monthlySpend: { "2026-03": 4 }, monthlyTokens: { "2026-03": 900 }, memoryNotes: ["a", "b"], managerID: "m1", backupMediumModel: "x" };
    const saved = { ...opened, name: "Ada L", allowShell: true, shellAskFirst: true, mediumModel: undefined };
    const merged = mergeIntoCurrent(now, saved);
    expect(merged).toMatchObject({ name: "Ada L", allowShell: true, shellAskFirst: true, managerID: "m1", backupMediumModel: "x" });
    expect([merged.monthlySpend, merged.monthlyTokens, merged.memoryNotes]).toEqual([{ "2026-03": 4 }, { "2026-03": 900 }, ["a", "b"]]);
    expect("mediumModel" in merged).toBe(false);
  });
});

describe("connector card rules", () => {
  const tool = (name: string) => ({ name, description: "", inputSchema: {}, readOnly: false });
  const base = (over: Partial<ConnectorRecord> = {}): ConnectorRecord => ({ ...newConnector("Docs"), url: "https://x.test/mcp", ...over });

  it.each([
    [{ enabled: false, tools: [tool("a")] }, { kind: "connected", tools: 1 }, "Turned off", "var(--text-dim)"],
    [{ lastError: "HTTP 500" }, { kind: "idle" }, "Error: HTTP 500", "var(--danger)"],
    [{ tools: [tool("a"), tool("b")], disabledTools: ["b"] }, { kind: "idle" }, "Ready · 2 tools", "var(--green)"],
    [{ tools: [tool("a")] }, { kind: "idle" }, "Ready · 1 tools", "var(--green)"],
    [{}, { kind: "idle" }, "Not connected yet", "var(--text-dim)"],
    [{}, { kind: "connected", tools: 1 }, "Connected · 1 tool", "var(--green)"],
    [{}, { kind: "needsSignIn" }, "Needs sign-in", "var(--orange)"],
    [{}, { kind: "signingIn" }, "Waiting for browser sign-in…", "var(--orange)"],
    [{}, { kind: "connecting" }, "Connecting…", "var(--text-dim)"],
    [{ lastError: "old" }, { kind: "error", message: "boom" }, "Error: boom", "var(--danger)"],
  ] as const)("%j with %j shows %s", (over, status, text, color) => {
    expect(cardStatus(base(over as Partial<ConnectorRecord>), status)).toEqual({ text, color });
  });

  it("labels access by name in company order and shortens long lists to a count", () => {
    const staff = [employee("Bartholomew Longname"), employee("Maximiliana Evenlongername"), employee("Cy")];
    const ids = staff.map((e) => e.id);
    expect(accessLabel(base({ allowedEmployeeIDs: null }), staff)).toBe("All employees");
    expect(accessLabel(base({ allowedEmployeeIDs: [] }), staff)).toBe("Nobody");
    const two = base({ allowedEmployeeIDs: [ids[1], "gone", ids[0]] });
    const label = accessLabel(two, staff);
    expect(label).toBe("Bartholomew Longname, Maximiliana Evenlongername");
    expect(accessButtonLabel(label, two)).toBe("3 employees");
    expect(accessButtonLabel("Cy", base({ allowedEmployeeIDs: [ids[2]] }))).toBe("Cy");
  });

  it("toggles access and tools", () => {
    expect(withAccess(null, "a", true)).toEqual(["a"]);
    expect(withAccess(["a", "b"], "a", false)).toEqual(["b"]);
    expect(withAccess(["a"], "a", false)).toEqual([]);
    expect(withAccess(["a"], "a", true)).toEqual(["a"]);
    expect(withToolEnabled(["x"], "y", false)).toEqual(["x", "y"]);
    expect(withToolEnabled(["x", "y"], "x", true)).toEqual(["y"]);
  });

  it.each([
    [{ name: " ", url: "https://a.test" }, false],
    [{ name: "A", url: "ftp://a.test" }, false],
    [{ name: "A", url: " HTTPS://a.test/mcp " }, true],
    [{ name: "A", transport: "stdio", command: "  " }, false],
    [{ name: "A", transport: "stdio", command: "npx", url: "" }, true],
  ] as const)("can save %j: %s", (over, ok) => {
    expect(canSaveConnector(base(over as Partial<ConnectorRecord>))).toBe(ok);
  });

  it("reads the editor's texts back into fields and drops the sign-in when the URL changes", () => {
    const stored = base({ args: ["-y", "two words"], env: { A: "1" }, headers: { Authorization: "Bearer k" }, auth: { accessToken: "t" } as never });
    const texts = editorTexts(stored);
    expect(texts).toEqual({ args: '-y "two words"', env: "A=1", headers: "Authorization: Bearer k" });
    const same = withEdits(stored, editedFields({ ...stored, name: " Docs 2 " }, texts));
    expect([same.name, same.args, same.env, same.headers, same.auth]).toEqual(["Docs 2", ["-y", "two words"], { A: "1" }, { Authorization: "Bearer k" }, stored.auth]);
    const moved = withEdits(stored, editedFields({ ...stored, url: "https://y.test/mcp" }, texts));
    expect(moved.auth).toBeNull();
  });
});
