import { complexityNote, parseComplexityReply, triageUserMessage } from "./complexity";

describe("parseComplexityReply", () => {
  it.each([
    ["a valid tool call", { text: "", toolCalls: [{ name: "rate_complexity", args: { level: "easy" } }] }, "easy"],
    ["tool call wins over the text", { text: "complex", toolCalls: [{ name: "rate_complexity", args: { level: "medium" } }] }, "medium"],
    ["only the first rate_complexity call counts", {
      text: "",
      toolCalls: [
        { name: "rate_complexity", args: { level: "hard" } },
        { name: "rate_complexity", args: { level: "easy" } },
      ],
    }, "complex"],
    ["an invalid level falls back to the text", { text: "Easy one", toolCalls: [{ name: "rate_complexity", args: { level: "EASY" } }] }, "easy"],
    ["other tools are ignored", { text: "", toolCalls: [{ name: "save_skill", args: { level: "easy" } }] }, "complex"],
    ["arguments that are not an object", { text: "", toolCalls: [{ name: "rate_complexity", args: "easy" }] }, "complex"],
    ["text order complex before medium", { text: "This is medium, not complex", toolCalls: [] }, "complex"],
    ["text order medium before easy", { text: "Not easy — MEDIUM.", toolCalls: [] }, "medium"],
    ["text with easy only", { text: "easy", toolCalls: [] }, "easy"],
    ["no level anywhere", { text: "I cannot tell", toolCalls: [] }, "complex"],
    ["an empty reply", { text: "", toolCalls: [] }, "complex"],
  ] as const)("%s", (_name, reply, level) => {
    expect(parseComplexityReply(reply)).toBe(level);
  });
});

describe("triage texts", () => {
  it("puts (none) in place of empty details", () => {
    expect(triageUserMessage({ title: "Fix typo", details: "" })).toBe("Task: Fix typo\nDetails: (none)");
    expect(triageUserMessage({ title: "T", details: "d" })).toBe("Task: T\nDetails: d");
  });

  it.each([
    ["easy", "\nComplexity: EASY — handle it directly, no subtasks."],
    ["medium", "\nComplexity: MEDIUM — a single focused piece of work."],
    ["complex", "\nComplexity: COMPLEX — break this into subtasks with create_subtask first; each is triaged separately."],
  ] as const)("note for %s", (level, note) => {
    expect(complexityNote(level)).toBe(note);
  });
});
