// When a recurring task runs next, how it is described, and which schedules are
// sound enough to keep. Pure functions: the clock comes in as `now`.
//
// Times of day, dates and weekdays are the computer's local time. Run times are
// built from the local date and the stored hour and minute (never by adding
// 24 hours), so a daily 09:00 stays at 09:00 across a daylight-saving change.

import { localeDateText, localeDateTimeText } from "./localeText";
import { pad2, scheduleKinds, weekdayNames, type ScheduleKind, type ScheduleRecord } from "./model";
import { storedText } from "./storedText";

/** The fields of a schedule record that decide and describe its runs. */
export type ScheduleTiming = Pick<ScheduleRecord, "kind" | "hour" | "minute" | "weekday" | "dayOfMonth" | "everyHours" | "runAt"> & {
  lastRunAt?: string | null;
};

const HOUR_MS = 3_600_000;

function isWhole(value: unknown, min: number, max: number): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;
}

/** A Date for a stored time text, or null when the text is no valid time. */
export function parseTime(value: unknown): Date | null {
  if (typeof value !== "string" || value === "") return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

/**
 * Why the fields that decide this schedule's runs cannot work, or null when they
 * can. Only the fields its kind uses are checked. The day of the month may be up
 * to 31 (runs then fall on the 28th) and an interval of 0 hours counts as 1: both
 * have a defined meaning, unlike an hour of 25 or a weekday of 9.
 */
export function scheduleTimingProblem(s: Partial<ScheduleTiming>): string | null {
  if (!scheduleKinds.includes(s.kind as ScheduleKind)) {
    return `“${storedText(s.kind)}” is not a kind of recurring task; use once, hourly, daily, weekdays, weekly or monthly.`;
  }
  switch (s.kind) {
    case "once":
      return parseTime(s.runAt) ? null : "A one-time recurring task needs a valid time to run at.";
    case "hourly":
      return isWhole(s.everyHours, 0, 48) ? null : "The interval of a recurring task must be a whole number of hours from 1 to 48.";
    default:
      break;
  }
  if (!isWhole(s.hour, 0, 23)) return "The hour of a recurring task must be a whole number from 0 to 23.";
  if (!isWhole(s.minute, 0, 59)) return "The minute of a recurring task must be a whole number from 0 to 59.";
  if (s.kind === "weekly" && !isWhole(s.weekday, 1, 7)) {
    return "The weekday of a weekly recurring task must be a whole number from 1 (Sunday) to 7 (Saturday).";
  }
  if (s.kind === "monthly" && !isWhole(s.dayOfMonth, 1, 31)) {
    return "The day of a monthly recurring task must be a whole number from 1 to 31.";
  }
  return null;
}

/** What else a stored schedule needs to make its tasks: text fields, a valid last run. */
export function scheduleProblem(s: Partial<ScheduleTiming> & { title?: unknown; details?: unknown }): string | null {
  if (typeof s.title !== "string") return "A recurring task needs a title.";
  if (s.details !== undefined && typeof s.details !== "string") return "The details of a recurring task must be text.";
  if (s.lastRunAt != null && !parseTime(s.lastRunAt)) return "The last run of a recurring task must be a valid time.";
  return scheduleTimingProblem(s);
}

/**
 * The next run strictly after `now`, or null when there is none. A schedule whose
 * timing fields cannot work has none, and neither has one whose next run would
 * lie past the largest date there is, so one bad record never yields an invalid
 * date for its callers to trip over.
 */
export function nextRunTime(s: ScheduleTiming, now: Date): Date | null {
  const next = nextRunOf(s, now);
  return next && Number.isFinite(next.getTime()) ? next : null;
}

function nextRunOf(s: ScheduleTiming, now: Date): Date | null {
  if (scheduleTimingProblem(s) !== null) return null;
  const nowMs = now.getTime();
  switch (s.kind) {
    case "once":
      // Also a time in the past: a missed one-time run is made up at the next tick.
      return s.lastRunAt ? null : parseTime(s.runAt);
    case "hourly": {
      const step = Math.max(1, s.everyHours) * HOUR_MS;
      const base = parseTime(s.lastRunAt)?.getTime() ?? nowMs;
      let t = base + step;
      // Skipping whole steps at once keeps a run from years ago from looping.
      if (t <= nowMs) t += (Math.floor((nowMs - t) / step) + 1) * step;
      return new Date(t);
    }
    case "daily":
    case "weekdays":
    case "weekly":
      for (let offset = 0; offset <= 8; offset++) {
        const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset, s.hour, s.minute, 0, 0);
        if (d.getTime() <= nowMs) continue;
        const weekday = d.getDay() + 1;
        if (s.kind === "weekdays" && (weekday === 1 || weekday === 7)) continue;
        if (s.kind === "weekly" && weekday !== s.weekday) continue;
        return d;
      }
      return null;
    case "monthly": {
      const day = Math.min(28, Math.max(1, s.dayOfMonth));
      for (let offset = 0; offset <= 2; offset++) {
        const d = new Date(now.getFullYear(), now.getMonth() + offset, day, s.hour, s.minute, 0, 0);
        if (d.getTime() > nowMs) return d;
      }
      return null;
    }
  }
}

function clockText(s: ScheduleTiming): string {
  return `${pad2(s.hour)}:${pad2(s.minute)}`;
}

/** The text shown to the owner and to employees, e.g. "Every Monday at 09:00". */
export function describeSchedule(s: ScheduleTiming, locale?: string): string {
  switch (s.kind) {
    case "once": {
      const at = parseTime(s.runAt);
      return at ? `Once, ${localeDateTimeText(at, locale)}` : "Once, at no valid time";
    }
    case "hourly":
      return s.everyHours === 1 ? "Every 1 hour" : `Every ${s.everyHours} hours`;
    case "daily":
      return `Every day at ${clockText(s)}`;
    case "weekdays":
      return `Every weekday at ${clockText(s)}`;
    case "weekly": {
      const n = Number.isFinite(s.weekday) ? Math.min(7, Math.max(1, Math.trunc(s.weekday))) : NaN;
      const name = weekdayNames[n - 1];
      return name ? `Every ${name} at ${clockText(s)}` : `Every week at ${clockText(s)}`;
    }
    case "monthly":
      // The stored day, not the 28th it runs on: the owner sees what was asked for.
      return `Every month on day ${s.dayOfMonth} at ${clockText(s)}`;
    default:
      return `Unknown repetition “${storedText((s as { kind: unknown }).kind)}”`;
  }
}

/** Title of the task one run makes: "<title> · <Dec 14>", or the bare title for a one-time run. */
export function scheduledTaskTitle(s: ScheduleTiming & { title: string }, now: Date, locale?: string): string {
  if (s.kind === "once") return s.title;
  const dateText = localeDateText(now, locale, { month: "short", day: "numeric" });
  return `${s.title} · ${dateText}`;
}

/** Details of the task one run makes: the schedule's details and what made the task. */
export function scheduledTaskDetails(s: ScheduleTiming & { details?: string }, locale?: string): string {
  const origin = `(Recurring task — ${describeSchedule(s, locale).toLowerCase()})`;
  const details = typeof s.details === "string" ? s.details : "";
  return details === "" ? origin : `${details}\n\n${origin}`;
}
