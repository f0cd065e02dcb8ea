// Recurring tasks: keeping the schedule records with their next run, making the
// task of a run, and the tick that fires due schedules.
import { StoreActionError } from "./actionError";
import { isoTime, newTask, SCHEDULER_AUTHOR, type ScheduleRecord } from "./model";
import { changeData, replaceRecord } from "./records";
import { describeSchedule, nextRunTime, parseTime, scheduledTaskDetails, scheduledTaskTitle, scheduleProblem } from "./schedule";
import type { CompanyStoreActions, GetState, SetState, StoreEnv } from "./storeTypes";

export type ScheduleActionName = "addSchedule" | "updateSchedule" | "removeSchedule" | "fireSchedule" | "runDueSchedules";

function refuseUnsound(schedule: ScheduleRecord): void {
  const problem = scheduleProblem(schedule);
  if (problem !== null) throw new StoreActionError("invalidSchedule", problem);
}

function nextRunText(schedule: ScheduleRecord, now: Date): string | null {
  const next = nextRunTime(schedule, now);
  return next ? isoTime(next) : null;
}

export function createScheduleActions(set: SetState, get: GetState, env: StoreEnv): Pick<CompanyStoreActions, ScheduleActionName> {
  const actions: Pick<CompanyStoreActions, ScheduleActionName> = {
    addSchedule(schedule) {
      refuseUnsound(schedule);
      // Computed whether or not it is enabled.
      const record: ScheduleRecord = { ...schedule, nextRunAt: nextRunText(schedule, env.now()) };
      changeData(set, (d) => ({ schedules: [...(d.schedules ?? []), record] }));
      get().log("task", record.assigneeID ?? null, `Recurring task created: “${record.title}” — ${describeSchedule(record)}`);
      get().persist();
    },

    updateSchedule(schedule) {
      refuseUnsound(schedule);
      const record: ScheduleRecord = { ...schedule, nextRunAt: schedule.enabled ? nextRunText(schedule, env.now()) : null };
      changeData(set, (d) => ({ schedules: replaceRecord(d.schedules ?? [], schedule.id, () => record) }));
      get().persist();
    },

    removeSchedule(scheduleId) {
      changeData(set, (d) => ({ schedules: (d.schedules ?? []).filter((s) => s.id !== scheduleId) }));
      get().persist();
    },

    fireSchedule(scheduleId) {
      const schedule = (get().data.schedules ?? []).find((s) => s.id === scheduleId);
      if (!schedule) return;
      refuseUnsound(schedule);
      const now = env.now();
      const lastRunAt = isoTime(now);
      const fired: ScheduleRecord = {
        ...schedule,
        lastRunAt,
        nextRunAt: nextRunText({ ...schedule, lastRunAt }, now),
        enabled: schedule.kind === "once" ? false : schedule.enabled,
      };
      // The run is recorded before its task is made: should making the task
      // fail, the tick must not fire the same run again every 30 seconds.
      changeData(set, (d) => ({ schedules: replaceRecord(d.schedules ?? [], scheduleId, () => fired) }));

      const task = newTask(scheduledTaskTitle(schedule, now), scheduledTaskDetails(schedule), now);
      task.priority = schedule.priority ?? task.priority;
      task.assigneeID = schedule.assigneeID ?? null;
      task.projectID = schedule.projectID ?? null;
      get().persist();
      get().addTask(task, SCHEDULER_AUTHOR, true);
    },

    runDueSchedules() {
      if (!get().ready) return;
      const now = env.now();
      // The list as the tick found it; each fire replaces its schedule, so none fires twice.
      for (const schedule of get().data.schedules ?? []) {
        if (schedule.enabled !== true) continue;
        try {
          // One unsound record (an older file, a hand edit) is passed by; the others still run.
          if (scheduleProblem(schedule) !== null) continue;
          const next = parseTime(schedule.nextRunAt);
          if (next) {
            if (next.getTime() <= now.getTime()) get().fireSchedule(schedule.id);
          } else if (nextRunTime(schedule, now)) {
            const current = (get().data.schedules ?? []).find((s) => s.id === schedule.id);
            if (current) get().updateSchedule(current);
          }
        } catch {
          // A failing run leaves the others to fire; the tick is a background task.
        }
      }
    },
  };
  return actions;
}
