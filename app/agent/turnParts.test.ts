import { describe, expect, it } from "vitest";
import { CancelledError, ProviderError } from "../providers/errors";
import { monthKeyOf } from "../store/model";
import {
  CAP_TEXT,
  RESULT_CUT_MARK,
  budgetUsedUp,
  busyModelLabel,
  closingText,
  cutToolResult,
  isFailoverError,
  iterationCap,
} from "./turnParts";
import { employee } from "./testing/agentKit";

describe("turn parts", () => {
  it.each([
    [new ProviderError("x", "rateLimited"), true],
    [new ProviderError("x", "http"), true],
    [new ProviderError("x", "network"), true],
    [new ProviderError("x", "missingKey"), false],
    [new ProviderError("x"), true],
    [new CancelledError(), false],
    [new Error("x"), false],
    ["text", false],
  ])("isFailoverError(%s) is %s", (error, expected) => {
    expect(isFailoverError(error)).toBe(expected);
  });

  it.each([
    ["anthropic", "claude-haiku-4-5", false, "claude-haiku-4-5"],
    ["gemini", "gemini-2.5-flash", false, "Gemini/gemini-2.5-flash"],
    ["anthropic", "claude-sonnet-5", true, "backup: claude-sonnet-5"],
    ["openai", "gpt-5", true, "backup: OpenAI/gpt-5"],
  ] as const)("busyModelLabel %s %s backup=%s", (provider, model, backup, label) => {
    expect(busyModelLabel(employee({ provider: "anthropic" }), provider, model, backup)).toBe(label);
  });

  it.each([
    [0, 0, false],
    [-5, 100, false],
    [10, 9.99, false],
    [10, 10, true],
  ])("budget %d with spend %d is used up: %s", (budget, spend, used) => {
    const now = new Date(2026, 2, 31, 23, 30);
    expect(budgetUsedUp(employee({ monthlyBudget: budget, monthlySpend: { [monthKeyOf(now)]: spend } }), now)).toBe(used);
  });

  it.each([
    [0, false, 12], [0, true, 24], [1, false, 2], [1, true, 2], [40, false, 40], [40, true, 80], [undefined, false, 12],
  ])("iterationCap(%s, task %s) = %i", (max, task, cap) => {
    expect(iterationCap({ maxAgentIterations: max as number }, task)).toBe(cap);
  });

  it.each([
    [{ kind: "reply" } as const, "Done.", "Done."],
    [{ kind: "reply" } as const, "", "(Finished without a written reply.)"],
    [{ kind: "cap" } as const, "", CAP_TEXT],
    [{ kind: "cap" } as const, "Step 3", "Step 3"],
    [{ kind: "budget", budget: 5 } as const, "", "(Stopped: Ada reached the monthly budget of $5.00.)"],
    [{ kind: "inactive", status: "terminated" } as const, "Half", "Half\n\n(Stopped: Ada is terminated.)"],
    [{ kind: "removed" } as const, "", "(Stopped: Ada was removed from the company.)"],
  ])("closingText %j with %j", (reason, reply, text) => {
    expect(closingText(reason, reply, "Ada")).toBe(text);
  });

  it("cuts a tool result on a character boundary and marks the cut", () => {
    expect(cutToolResult("a".repeat(4000))).toBe("a".repeat(4000));
    const emoji = "😀".repeat(3000);
    const cut = cutToolResult(emoji);
    expect(cut.length).toBeLessThanOrEqual(4000);
    expect(cut.endsWith(RESULT_CUT_MARK)).toBe(true);
    expect(cut.slice(0, -RESULT_CUT_MARK.length)).toBe("😀".repeat((cut.length - RESULT_CUT_MARK.length) / 2));
  });
});
