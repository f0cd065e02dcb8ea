// Run times are local, so this file pins a zone with daylight saving.
const previousTZ = process.env.TZ;
process.env.TZ = "Europe/Berlin";

import { describeSchedule, nextRunTime, scheduleProblem, scheduledTaskDetails, scheduledTaskTitle, type ScheduleTiming } from "./schedule";

afterAll(() => {
  if (previousTZ === undefined) delete process.env.TZ;
  else process.env.TZ = previousTZ;
});

function timing(over: Partial<ScheduleTiming> = {}): ScheduleTiming {
  return { kind: "weekly", hour: 9, minute: 0, weekday: 2, dayOfMonth: 1, everyHours: 4, runAt: "2026-03-01T10:00:00.000Z", lastRunAt: null, ...over };
}

/** A local wall-clock time in the pinned zone. */
function local(y: number, mo: number, d: number, h = 0, mi = 0): Date {
  return new Date(y, mo - 1, d, h, mi, 0, 0);
}

it("the test zone is in effect", () => {
  // Winter: UTC+1; summer: UTC+2.
  expect(local(2026, 1, 15, 9).toISOString()).toBe("2026-01-15T08:00:00.000Z");
  expect(local(2026, 7, 15, 9).toISOString()).toBe("2026-07-15T07:00:00.000Z");
});

describe("nextRunTime", () => {
  // 2026-03-06 is a Friday, 2026-03-09 a Monday.
  it.each<[string, Partial<ScheduleTiming>, Date, Date | null]>([
    ["daily, a minute before the hour → today", { kind: "daily" }, local(2026, 3, 5, 8, 59), local(2026, 3, 5, 9)],
    ["daily, exactly at the hour → tomorrow", { kind: "daily" }, local(2026, 3, 5, 9), local(2026, 3, 6, 9)],
    ["daily with minutes", { kind: "daily", hour: 17, minute: 45 }, local(2026, 3, 5, 17, 44), local(2026, 3, 5, 17, 45)],
    ["weekdays, Friday after the hour → Monday", { kind: "weekdays" }, local(2026, 3, 6, 10), local(2026, 3, 9, 9)],
    ["weekdays, Saturday → Monday", { kind: "weekdays" }, local(2026, 3, 7, 8), local(2026, 3, 9, 9)],
    ["weekdays, Friday before the hour → today", { kind: "weekdays" }, local(2026, 3, 6, 8), local(2026, 3, 6, 9)],
    ["weekly Monday, Monday after the hour → a week later", { kind: "weekly", weekday: 2 }, local(2026, 3, 9, 10), local(2026, 3, 16, 9)],
    ["weekly Saturday from a Monday", { kind: "weekly", weekday: 7 }, local(2026, 3, 9, 10), local(2026, 3, 14, 9)],
    ["weekly with a weekday outside 1…7 never runs", { kind: "weekly", weekday: 9 }, local(2026, 3, 9, 10), null],
    ["monthly day 31 runs on the 28th of this month", { kind: "monthly", dayOfMonth: 31 }, local(2026, 1, 5, 10), local(2026, 1, 28, 9)],
    ["monthly day 31 after the 28th → next month's 28th", { kind: "monthly", dayOfMonth: 31 }, local(2026, 1, 30, 10), local(2026, 2, 28, 9)],
    ["monthly across the year end", { kind: "monthly", dayOfMonth: 1 }, local(2026, 12, 1, 10), local(2027, 1, 1, 9)],
    ["hourly 0 steps by one hour", { kind: "hourly", everyHours: 0 }, local(2026, 3, 5, 10, 15), local(2026, 3, 5, 11, 15)],
    ["hourly from the last run", { kind: "hourly", everyHours: 4, lastRunAt: local(2026, 3, 5, 10).toISOString() }, local(2026, 3, 5, 11), local(2026, 3, 5, 14)],
    ["hourly, closed since the last run: the first step after now", { kind: "hourly", everyHours: 4, lastRunAt: local(2026, 3, 5, 10).toISOString() }, local(2026, 3, 5, 19, 30), local(2026, 3, 5, 22)],
    ["hourly, a step landing on now is skipped", { kind: "hourly", everyHours: 4, lastRunAt: local(2026, 3, 5, 10).toISOString() }, local(2026, 3, 5, 14), local(2026, 3, 5, 18)],
    ["hourly with a last run years ago", { kind: "hourly", everyHours: 1, lastRunAt: "2001-01-01T00:30:00.000Z" }, local(2026, 3, 5, 10, 0), local(2026, 3, 5, 10, 30)],
    ["once in the past and never run → its time", { kind: "once", runAt: "2026-03-01T10:00:00.000Z" }, local(2026, 3, 5, 10), new Date("2026-03-01T10:00:00.000Z")],
    ["once after its run → none", { kind: "once", lastRunAt: "2026-03-01T10:00:30.000Z" }, local(2026, 3, 5, 10), null],
    ["once with an unreadable time → none", { kind: "once", runAt: "soon" }, local(2026, 3, 5, 10), null],
    ["daily at hour 25 → none rather than a rolled-over day", { kind: "daily", hour: 25 }, local(2026, 3, 5, 10), null],
    ["hourly with a missing interval → none", { kind: "hourly", everyHours: NaN }, local(2026, 3, 5, 10), null],
    ["unknown kind → none", { kind: "yearly" as never }, local(2026, 3, 5, 10), null],
    ["hourly after a last run on the largest date → none, not an invalid date", { kind: "hourly", everyHours: 4, lastRunAt: "+275760-09-13T00:00:00.000Z" }, local(2026, 3, 5, 10), null],
    ["daily on the largest date → none", { kind: "daily", hour: 23 }, new Date(8.64e15), null],
  ])("%s", (_name, over, now, expected) => {
    expect(nextRunTime(timing(over), now)).toEqual(expected);
  });

  it.each([
    ["into summer time (29 March)", local(2026, 3, 28, 10), "2026-03-29T07:00:00.000Z"],
    ["out of summer time (25 October)", local(2026, 10, 24, 10), "2026-10-25T08:00:00.000Z"],
  ])("a daily 09:00 keeps its local hour %s", (_name, now, utc) => {
    const next = nextRunTime(timing({ kind: "daily" }), now)!;
    expect(next.toISOString()).toBe(utc);
    expect([next.getHours(), next.getMinutes()]).toEqual([9, 0]);
    // The run after it is again at 09:00, not 08:00 or 10:00.
    const after = nextRunTime(timing({ kind: "daily" }), next)!;
    expect([after.getDate(), after.getHours()]).toEqual([next.getDate() + 1, 9]);
  });
});

describe("describeSchedule", () => {
  it.each<[Partial<ScheduleTiming>, string]>([
    [{ kind: "hourly", everyHours: 1 }, "Every 1 hour"],
    [{ kind: "hourly", everyHours: 4 }, "Every 4 hours"],
    [{ kind: "daily", hour: 9, minute: 5 }, "Every day at 09:05"],
    [{ kind: "weekdays", hour: 17, minute: 30 }, "Every weekday at 17:30"],
    [{ kind: "weekly", weekday: 2 }, "Every Monday at 09:00"],
    [{ kind: "weekly", weekday: 1 }, "Every Sunday at 09:00"],
    [{ kind: "weekly", weekday: 12 }, "Every Saturday at 09:00"],
    [{ kind: "monthly", dayOfMonth: 31 }, "Every month on day 31 at 09:00"],
  ])("%o → %s", (over, text) => {
    expect(describeSchedule(timing(over))).toBe(text);
  });

  it("a one-time run shows its local date and time", () => {
    const runAt = "2026-03-01T10:00:00.000Z";
    expect(describeSchedule(timing({ kind: "once", runAt }), "en-US")).toBe(`Once, ${new Date(runAt).toLocaleString("en-US")}`);
    expect(describeSchedule(timing({ kind: "once", runAt }), "en-US")).toContain("11:00");
  });
});

describe("the task of a run", () => {
  it("weekly: dated title and the lower-cased description in the details", () => {
    const s = { ...timing({ kind: "weekly", weekday: 2 }), title: "Standup notes", details: "" };
    expect(scheduledTaskTitle(s, local(2026, 12, 14, 9), "en-US")).toBe("Standup notes · Dec 14");
    expect(scheduledTaskDetails(s)).toBe("(Recurring task — every monday at 09:00)");
    expect(scheduledTaskDetails({ ...s, details: "Collect the notes." })).toBe("Collect the notes.\n\n(Recurring task — every monday at 09:00)");
  });

  it("once: the bare title", () => {
    const s = { ...timing({ kind: "once" }), title: "Launch" };
    expect(scheduledTaskTitle(s, local(2026, 3, 1, 11), "en-US")).toBe("Launch");
  });
});

describe("scheduleProblem", () => {
  it.each<[string, Record<string, unknown>, RegExp | null]>([
    ["the defaults", {}, null],
    ["monthly day 31", { kind: "monthly", dayOfMonth: 31 }, null],
    ["hourly 0", { kind: "hourly", everyHours: 0 }, null],
    ["a daily schedule ignores a weekday it does not use", { kind: "daily", weekday: 0 }, null],
    ["unknown kind", { kind: "yearly" }, /not a kind/],
    ["hour 24", { kind: "daily", hour: 24 }, /hour/],
    ["fractional minute", { kind: "weekdays", minute: 1.5 }, /minute/],
    ["minute as text", { kind: "daily", minute: "30" }, /minute/],
    ["weekday 0", { kind: "weekly", weekday: 0 }, /weekday/],
    ["day 0", { kind: "monthly", dayOfMonth: 0 }, /day/],
    ["every 49 hours", { kind: "hourly", everyHours: 49 }, /interval/],
    ["once without a time", { kind: "once", runAt: "" }, /valid time/],
    ["title missing", { title: undefined }, /title/],
    ["details not text", { details: 5 }, /details/],
    ["last run unreadable", { lastRunAt: "yesterday" }, /last run/],
    ["a kind whose text form throws", { kind: JSON.parse('{"toString":0}') }, /“a record” is not a kind/],
  ])("%s", (_name, over, problem) => {
    const result = scheduleProblem({ ...timing(), title: "T", details: "", ...over } as never);
    if (problem === null) expect(result).toBeNull();
    else expect(result).toMatch(problem);
  });
});
