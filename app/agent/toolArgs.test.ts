import { describe, expect, it } from "vitest";
import { builtinTool } from "./toolCatalogue";
import { checkArgs, readArgs } from "./toolArgs";

function check(tool: string, args: unknown) {
  return checkArgs(builtinTool(tool)!, args);
}

describe("checkArgs", () => {
  it.each([
    ["write_file", { path: "a.txt", content: "" }],
    ["write_file", { path: "a.txt", content: "x", extra: { ignored: true } }],
    ["create_task", { title: "T", priority: "high" }],
    ["add_task_comment", { task: 12, comment: "done" }],
    ["create_recurring_task", { title: "R", repeat: "daily", day_of_month: "5", every_hours: 3 }],
    ["list_tasks", "not an object"],
    ["list_files", {}],
    ["approve_task", {}],
  ])("accepts %s %j", (tool, args) => {
    expect(check(tool, args).ok).toBe(true);
  });

  it.each([
    ["write_file", { content: "x" }, `Missing required argument for write_file: "path".`],
    ["write_file", { path: "a" }, `Missing required argument for write_file: "content".`],
    ["write_file", {}, `Missing required arguments for write_file: "path", "content".`],
    ["read_file", { path: "  " }, `Missing required argument for read_file: "path".`],
    ["run_command", { command: null }, `Missing required argument for run_command: "command".`],
    ["create_task", {}, `Missing required argument for create_task: "title".`],
    ["save_skill", { name: "n", summary: "s" }, `Missing required argument for save_skill: "content".`],
    ["remember", {}, `Missing required argument for remember: "note".`],
    ["write_file", { path: ["a"], content: "x" }, `Invalid argument "path" for write_file: expected text, got a list.`],
    ["write_file", { path: "a", content: { text: "x" } }, `Invalid argument "content" for write_file: expected text, got an object.`],
    ["create_recurring_task", { title: "R", repeat: "daily", day_of_month: "soon" }, `Invalid argument "day_of_month" for create_recurring_task: expected a whole number, got a string.`],
    ["create_recurring_task", { title: "R", repeat: "daily", every_hours: true }, `Invalid argument "every_hours" for create_recurring_task: expected a whole number, got a boolean.`],
  ])("refuses %s %j", (tool, args, error) => {
    expect(check(tool, args)).toEqual({ ok: false, error });
  });

  it.each([
    ["create_employee", {}],
    ["message_employee", { message: "hi" }],
    ["update_task_status", { status: "done" }],
    ["request_changes", {}],
    ["create_recurring_task", {}],
  ])("leaves the empty answer of %s to the tool", (tool, args) => {
    expect(check(tool, args).ok).toBe(true);
  });
});

describe("readArgs", () => {
  it("reads text and whole numbers as sent", () => {
    const args = readArgs({ a: "x", n: 12, b: false, f: 3.9, s: " 7 ", bad: "7x", o: {} });
    expect([args.text("a"), args.text("n"), args.text("b"), args.text("missing"), args.text("o")]).toEqual(["x", "12", "false", "", ""]);
    expect([args.int("n"), args.int("f"), args.int("s"), args.int("bad"), args.int("missing")]).toEqual([12, 3, 7, null, null]);
  });
});
