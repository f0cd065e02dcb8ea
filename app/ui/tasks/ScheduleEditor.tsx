// The form that creates or edits one recurring task, over the recurring tasks list.
import { useId, useState } from "react";

import { describeSchedule } from "../../store/schedule";
import {
  scheduleKindLabels,
  scheduleKinds,
  weekdayNames,
  type ScheduleKind,
  type ScheduleRecord,
} from "../../store/model";
import { Layer } from "../controls/Dialog";
import "./recurringTasks.css";
import { AssigneeField, PriorityField, ProjectField } from "./fields";
import { dayOfMonthFrom, everyHoursFrom, localInputValue, runAtFrom, timeFrom, timeText } from "./scheduleForm";
import { useWindowStoreApi } from "../shell/window";

export interface ScheduleEditorProps {
  schedule: ScheduleRecord;
  isNew: boolean;
  onClose: () => void;
}

export function ScheduleEditor({ schedule, isNew, onClose }: ScheduleEditorProps) {
  const store = useWindowStoreApi();
  const [draft, setDraft] = useState<ScheduleRecord>(schedule);
  // The number fields keep what is typed; the record holds the clamped value.
  const [hoursText, setHoursText] = useState(String(schedule.everyHours));
  const [dayText, setDayText] = useState(String(schedule.dayOfMonth));
  const [timeValue, setTimeValue] = useState(timeText(schedule));
  const [runAtValue, setRunAtValue] = useState(localInputValue(schedule.runAt));
  const id = useId();
  const set = (patch: Partial<ScheduleRecord>) => setDraft((d) => ({ ...d, ...patch }));
  const canSave = draft.title.trim() !== "";
  const k = draft.kind;

  const save = () => {
    if (!canSave) return;
    const record = { ...draft, title: draft.title.trim() };
    if (isNew) {
      store.getState().addSchedule(record);
    } else {
      // Runs made while the form was open stay recorded.
      const current = store.getState().data.schedules.find((x) => x.id === record.id);
      if (current) store.getState().updateSchedule({ ...record, lastRunAt: current.lastRunAt, nextRunAt: current.nextRunAt });
    }
    onClose();
  };

  return (
    <Layer onClose={onClose} layer={40} backdrop="rgba(0,0,0,.3)" labelledBy={id} boxClassName="schedule-editor-box">
      <h3 id={id}>{isNew ? "New recurring task" : "Edit recurring task"}</h3>
      <div className="field">
        <label htmlFor={`${id}-title`}>Title</label>
        <input id={`${id}-title`} autoFocus placeholder="e.g. Weekly sales report" value={draft.title} onChange={(e) => set({ title: e.target.value })} />
      </div>
      <div className="field">
        <label htmlFor={`${id}-details`}>Instructions</label>
        <textarea id={`${id}-details`} rows={4} placeholder="What should be done each time" value={draft.details} onChange={(e) => set({ details: e.target.value })} />
      </div>
      <div className="grid2">
        <AssigneeField id={`${id}-assignee`} label="Assign to" value={draft.assigneeID} onChange={(assigneeID) => set({ assigneeID })} />
        <ProjectField id={`${id}-project`} label="Project" value={draft.projectID} onChange={(projectID) => set({ projectID })} />
      </div>
      <div className="grid2">
        <PriorityField id={`${id}-priority`} label="Priority" value={draft.priority} onChange={(priority) => set({ priority })} />
        <div className="field">
          <label htmlFor={`${id}-kind`}>Repeat</label>
          <select id={`${id}-kind`} value={draft.kind} onChange={(e) => set({ kind: e.target.value as ScheduleKind })}>
            {scheduleKinds.map((kind) => (
              <option key={kind} value={kind}>
                {scheduleKindLabels[kind]}
              </option>
            ))}
          </select>
        </div>
      </div>
      <div className="grid2">
        {k === "once" && (
          <div className="field">
            <label htmlFor={`${id}-runat`}>Date &amp; time</label>
            <input
              id={`${id}-runat`}
              type="datetime-local"
              value={runAtValue}
              onChange={(e) => {
                setRunAtValue(e.target.value);
                const runAt = runAtFrom(e.target.value);
                if (runAt) set({ runAt });
              }}
            />
          </div>
        )}
        {k === "hourly" && (
          <div className="field">
            <label htmlFor={`${id}-hours`}>Every … hours</label>
            <input
              id={`${id}-hours`}
              type="number"
              min={1}
              max={48}
              value={hoursText}
              onChange={(e) => {
                setHoursText(e.target.value);
                set({ everyHours: everyHoursFrom(e.target.value) });
              }}
              onBlur={() => setHoursText(String(draft.everyHours))}
            />
          </div>
        )}
        {k === "weekly" && (
          <div className="field">
            <label htmlFor={`${id}-weekday`}>Day</label>
            <select id={`${id}-weekday`} value={draft.weekday} onChange={(e) => set({ weekday: Number(e.target.value) })}>
              {weekdayNames.map((name, i) => (
                <option key={name} value={i + 1}>
                  {name}
                </option>
              ))}
            </select>
          </div>
        )}
        {k === "monthly" && (
          <div className="field">
            <label htmlFor={`${id}-day`}>Day of the month</label>
            <input
              id={`${id}-day`}
              type="number"
              min={1}
              max={28}
              value={dayText}
              onChange={(e) => {
                setDayText(e.target.value);
                set({ dayOfMonth: dayOfMonthFrom(e.target.value) });
              }}
              onBlur={() => setDayText(String(draft.dayOfMonth))}
            />
          </div>
        )}
        {(k === "daily" || k === "weekdays" || k === "weekly" || k === "monthly") && (
          <div className="field">
            <label htmlFor={`${id}-time`}>Time</label>
            <input
              id={`${id}-time`}
              type="time"
              value={timeValue}
              onChange={(e) => {
                setTimeValue(e.target.value);
                set(timeFrom(e.target.value));
              }}
            />
          </div>
        )}
      </div>
      <div className="muted fs-12 mb-12">
        {describeSchedule(draft)}. Tasks are created while Ormex is running; missed runs are made up once when you reopen the app.
      </div>
      <div className="row justify-end gap-8">
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={!canSave} onClick={save}>
          {isNew ? "Create" : "Save"}
        </button>
      </div>
    </Layer>
  );
}
