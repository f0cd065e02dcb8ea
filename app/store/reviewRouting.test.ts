import { defaultSettings, newTask, type CompanySettings, type EmployeeRecord, type EmployeeStatus, type TaskRecord, type TaskState } from "./model";
import { reviewerOf, reviewRouteFor } from "./reviewRouting";

function employee(id: string, managerID: string | null = null, status: EmployeeStatus = "active"): EmployeeRecord {
  return {
    id, name: id.toUpperCase(), title: "Generalist", department: "General", emoji: "🧑💼", colorHex: "#5B8DEF",
    managerID, provider: "anthropic", modelID: "m", persona: "", status, allowShell: false, allowFiles: true,
    learningEnabled: true, monthlyBudget: 0, monthlySpend: {}, monthlyTokens: {}, memoryNotes: [], createdAt: "2026-01-01T00:00:00.000Z",
  };
}

// ann reports to mia; bo reports to the owner; rex is a reviewer who reports to mia; pat is paused; kim's manager is paused pat.
const staff = [
  employee("ann", "mia"),
  employee("bo"),
  employee("mia"),
  employee("rex", "mia"),
  employee("pat", null, "paused"),
  employee("kim", "pat"),
  employee("sam", "sam"),
];

function task(assigneeID: string | null, over: Partial<TaskRecord> = {}): TaskRecord {
  return { ...newTask("T"), assigneeID, ...over };
}

function settings(over: Partial<CompanySettings>): CompanySettings {
  return { ...defaultSettings(), ...over };
}

describe("reviewerOf", () => {
  it.each<[string, Partial<CompanySettings>, TaskRecord, string | null]>([
    ["mode off", { reviewMode: "off", reviewerID: "rex" }, task("ann"), null],
    ["manager mode: the manager", { reviewMode: "manager" }, task("ann"), "mia"],
    ["manager mode, no manager: the owner", { reviewMode: "manager" }, task("bo"), null],
    ["manager mode, paused manager: the owner", { reviewMode: "manager" }, task("kim"), null],
    ["manager mode, own manager is itself: the owner", { reviewMode: "manager" }, task("sam"), null],
    ["reviewer mode: the reviewer", { reviewMode: "reviewer", reviewerID: "rex" }, task("ann"), "rex"],
    ["reviewer mode, own work of the reviewer: its manager", { reviewMode: "reviewer", reviewerID: "rex" }, task("rex"), "mia"],
    ["reviewer mode, reviewer's own work without manager: the owner", { reviewMode: "reviewer", reviewerID: "bo" }, task("bo"), null],
    ["reviewer mode, paused reviewer: the owner", { reviewMode: "reviewer", reviewerID: "pat" }, task("ann"), null],
    ["reviewer mode, reviewer removed: the owner", { reviewMode: "reviewer", reviewerID: "gone" }, task("ann"), null],
    ["reviewer mode, no reviewer set: the owner", { reviewMode: "reviewer", reviewerID: null }, task("ann"), null],
    ["subtask, subtasks not reviewed", { reviewMode: "manager" }, task("ann", { parentTaskID: "p" }), null],
    ["subtask, subtasks reviewed", { reviewMode: "manager", reviewSubtasks: true }, task("ann", { parentTaskID: "p" }), "mia"],
    ["unassigned task", { reviewMode: "manager" }, task(null), null],
    ["assignee removed", { reviewMode: "reviewer", reviewerID: "rex" }, task("gone"), null],
  ])("%s", (_name, over, t, expected) => {
    expect(reviewerOf(t, staff, settings(over))?.id ?? null).toBe(expected);
  });
});

describe("reviewRouteFor", () => {
  const ann = staff[0];
  it.each<[string, Partial<CompanySettings>, TaskRecord, TaskState, EmployeeRecord, string]>([
    ["review off: done as asked", { reviewMode: "off" }, task("ann"), "done", ann, "direct"],
    ["not the assignee: as asked", { reviewMode: "manager" }, task("bo"), "done", ann, "direct"],
    ["a status other than done or review", { reviewMode: "manager" }, task("ann"), "blocked", ann, "direct"],
    ["subtask not reviewed", { reviewMode: "manager" }, task("ann", { parentTaskID: "p" }), "done", ann, "direct"],
    ["with a manager", { reviewMode: "manager" }, task("ann"), "done", ann, "reviewer:mia"],
    ["review asked, with a reviewer", { reviewMode: "reviewer", reviewerID: "rex" }, task("ann"), "review", ann, "reviewer:rex"],
    ["review on, no usable reviewer: the owner", { reviewMode: "manager" }, task("bo"), "done", staff[1], "owner"],
    ["review on, paused reviewer: the owner", { reviewMode: "reviewer", reviewerID: "pat" }, task("ann"), "done", ann, "owner"],
  ])("%s", (_name, over, t, status, who, expected) => {
    const route = reviewRouteFor(t, status, who, staff, settings(over));
    expect(route.to === "reviewer" ? `reviewer:${route.reviewer.id}` : route.to).toBe(expected);
  });
});
