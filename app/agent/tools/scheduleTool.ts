// create_recurring_task: a schedule from loosely typed model input, every
// field clamped into what a schedule can hold.
import { localeDateTimeText } from "../../store/localeText";
import { describeSchedule } from "../../store/schedule";
import { newSchedule, weekdayNames, type ScheduleKind } from "../../store/model";
import { REPEAT_KINDS } from "../toolCatalogue";
import { data, state, type ToolContext } from "./context";

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

export function createRecurringTask(ctx: ToolContext): string {
  const { args, caller } = ctx;
  const title = args.text("title").trim();
  if (title === "") return "A title is required.";
  const schedule = newSchedule(title);
  schedule.details = args.text("details");

  const wanted = args.text("assign_to").trim().toLowerCase();
  const assignee = (wanted !== "" && data(ctx).employees.find((e) => e.name.toLowerCase() === wanted)) || caller;
  schedule.assigneeID = assignee.id;

  const repeat = args.text("repeat");
  schedule.kind = (REPEAT_KINDS as readonly string[]).includes(repeat) ? (repeat as ScheduleKind) : "weekly";

  const time = /^(\d{1,2}):(\d{2})$/.exec(args.text("time").trim());
  if (time) {
    schedule.hour = Math.min(23, Number(time[1]));
    schedule.minute = Math.min(59, Number(time[2]));
  }
  const weekday = args.text("weekday").trim().toLowerCase();
  const day = weekdayNames.findIndex((n) => n.toLowerCase() === weekday);
  if (day >= 0) schedule.weekday = day + 1;
  const dayOfMonth = args.int("day_of_month");
  if (dayOfMonth !== null && dayOfMonth !== 0) schedule.dayOfMonth = clamp(dayOfMonth, 1, 28);
  const everyHours = args.int("every_hours");
  if (everyHours !== null && everyHours !== 0) schedule.everyHours = clamp(everyHours, 1, 48);

  state(ctx).addSchedule(schedule);
  const d = data(ctx);
  const stored = d.schedules.find((s) => s.id === schedule.id) ?? schedule;
  const who = d.employees.find((e) => e.id === stored.assigneeID)?.name ?? "you";
  let text = `Recurring task created: “${stored.title}” — ${describeSchedule(stored)}, assigned to ${who}.`;
  if (stored.nextRunAt) text += ` First run: ${localeDateTimeText(new Date(stored.nextRunAt))}.`;
  return text;
}
