// The company's recurring tasks: switch on or off, run now, edit, delete.
import { useId, useState } from "react";

import { newSchedule, type ScheduleRecord } from "../../store/model";
import { describeSchedule } from "../../store/schedule";
import { SvgIcon } from "../shell/SvgIcon";
import { Layer } from "../controls/Dialog";
import { localDateTime } from "../controls/format";
import { ScheduleEditor } from "./ScheduleEditor";
import { nowOf, useWindowStore, useWindowStoreApi } from "../shell/window";
import "./recurringTasks.css";

export interface RecurringTasksDialogProps {
  onClose: () => void;
}

export function RecurringTasksDialog({ onClose }: RecurringTasksDialogProps) {
  const store = useWindowStoreApi();
  const schedules = useWindowStore((s) => s.data.schedules);
  const employees = useWindowStore((s) => s.data.employees);
  const [editing, setEditing] = useState<{ schedule: ScheduleRecord; isNew: boolean } | null>(null);
  const id = useId();

  return (
    <Layer onClose={onClose} layer={30} backdrop="rgba(0,0,0,.4)" labelledBy={id} boxClassName="recurring-tasks-box">
      <div className="row recurring-tasks-head mb-8">
        <div className="flex-1">
          <h3 id={id} className="recurring-tasks-title">
            Recurring tasks
          </h3>
          <div className="muted fs-12">
            Ormex creates these tasks automatically and assigns them — e.g. a weekly report every Monday.
          </div>
        </div>
        <button type="button" className="primary" onClick={() => setEditing({ schedule: newSchedule("", nowOf(store)), isNew: true })}>
          <span className="row gap-5">
            <SvgIcon name="plus" size={13} />
            New recurring task
          </span>
        </button>
        <button type="button" onClick={onClose}>
          Done
        </button>
      </div>

      {schedules.length === 0 ? (
        <div className="empty recurring-tasks-empty">
          <SvgIcon name="repeat" size={36} />
          <h3 className="m-0">No recurring tasks yet</h3>
          <div className="muted">
            Create one to have a task appear on a schedule — daily stand-up notes, a weekly sales report, a monthly invoice check. Agents
            can also create them when you ask in chat.
          </div>
        </div>
      ) : (
        schedules.map((s) => {
          const assignee = s.assigneeID ? employees.find((e) => e.id === s.assigneeID) : undefined;
          return (
            <div key={s.id} data-schedule-id={s.id} className="row schedule-row">
              <input
                type="checkbox"
                title="On / paused"
                aria-label="On / paused" className="w-auto"
                checked={s.enabled}
                onChange={(e) => {
                  const current = store.getState().data.schedules.find((x) => x.id === s.id);
                  if (current) store.getState().updateSchedule({ ...current, enabled: e.target.checked });
                }}
              />
              <div className="grow">
                <b>{s.title}</b>
                <div className="muted fs-12">
                  🔁 {describeSchedule(s)} · 👤 {assignee ? assignee.name : "Unassigned"}
                </div>
                <div className="muted fs-11">
                  {s.enabled ? `Next: ${localDateTime(s.nextRunAt)}` : <span className="schedule-paused">Paused</span>}
                </div>
              </div>
              <button type="button" onClick={() => store.getState().fireSchedule(s.id)}>
                Run now
              </button>
              <button type="button" onClick={() => setEditing({ schedule: s, isNew: false })}>
                Edit
              </button>
              <button type="button" className="danger" aria-label="Delete recurring task" onClick={() => store.getState().removeSchedule(s.id)}>
                <SvgIcon name="trash" size={12} />
              </button>
            </div>
          );
        })
      )}

      {editing && <ScheduleEditor schedule={editing.schedule} isNew={editing.isNew} onClose={() => setEditing(null)} />}
    </Layer>
  );
}
