import { describe, expect, it } from "vitest";
import { repairTask, TASK_LISTS, TEXT_FIELDS } from "./shapes";

type Rec = Record<string, unknown>;

const soundTask = (): Rec => ({
  id: "t1",
  number: 7,
  title: "Write the brief",
  details: "",
  status: "todo",
  priority: "high",
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-02T00:00:00Z",
  comments: [{ author: "Ada", text: "Looks good", date: "2026-01-02" }],
  history: [{ author: "Ada", change: "created", date: "2026-01-01" }],
  attachments: [{ name: "a.md", path: "docs/a.md", addedBy: "Ada", date: "2026-01-01" }],
});

// Where each kind of record sits in a task, and how repairTask names it.
const places: [keyof typeof TEXT_FIELDS, (task: Rec) => Rec, string][] = [
  ["task", (task) => task, "task 7"],
  ["comment", (task) => (task.comments as Rec[])[0], "task 7 comment 1"],
  ["history", (task) => (task.history as Rec[])[0], "task 7 history line 1"],
  ["attachment", (task) => (task.attachments as Rec[])[0], "task 7 attachment 1"],
];
const everyTextField = places.flatMap(([kind, at, name]) =>
  Object.entries(TEXT_FIELDS[kind]).map(([field, empty]) => [`${kind} ${field}`, at, field, empty, name] as const),
);

describe("repairTask", () => {
  it("leaves a sound task as it is", () => {
    const task = soundTask();
    const lists = TASK_LISTS.map((key) => task[key]);
    const dropped: string[] = [];
    repairTask(task, dropped);
    expect(task).toEqual(soundTask());
    expect(TASK_LISTS.map((key) => task[key])).toEqual(lists);
    expect(dropped).toEqual([]);
  });

  it.each(everyTextField)("empties and names a %s that is not text", (_name, at, field, empty, name) => {
    const task = soundTask();
    at(task)[field] = { toString: 0 };
    const dropped: string[] = [];
    repairTask(task, dropped);
    expect(at(task)[field]).toBe(empty);
    expect(dropped).toEqual([`${name} ${field}`]);
  });

  it.each(everyTextField)("empties a %s that is null without naming it", (_name, at, field, empty) => {
    const task = soundTask();
    at(task)[field] = null;
    const dropped: string[] = [];
    repairTask(task, dropped);
    expect(at(task)[field]).toBe(empty);
    expect(dropped).toEqual([]);
  });

  it.each(TASK_LISTS.map((key) => [key]))("repairs the %s list: absent it becomes empty, a record in it that is not one is dropped", (key) => {
    const absent = soundTask();
    delete absent[key];
    repairTask(absent, []);
    expect(absent[key]).toEqual([]);

    const mixed = soundTask();
    const kept = (mixed[key] as Rec[])[0];
    mixed[key] = [kept, "stray"];
    const dropped: string[] = [];
    repairTask(mixed, dropped);
    expect(mixed[key]).toEqual([kept]);
    expect(dropped).toEqual([`task 7 ${key}[1]`]);
  });
});
