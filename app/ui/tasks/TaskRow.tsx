import { memo } from "react";

import {
  taskKeyOf,
  taskPriorityColors,
  taskPriorityLabels,
  taskStateColors,
  taskStateLabels,
  type EmployeeRecord,
  type ProjectRecord,
  type TaskRecord,
} from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";

// A row gets everything it shows as props, so a change to one task re-draws
// that task's row alone (the list reads the store once for all rows).
export interface TaskRowProps {
  task: TaskRecord;
  /** Drawn as a subtask under its parent. */
  indent: boolean;
  selected: boolean;
  /** Called with the row's task id; the same function for every row. */
  onSelect: (taskId: string) => void;
  projects: readonly ProjectRecord[];
  assignee: EmployeeRecord | undefined;
  /** The assignee is working right now. */
  busy: boolean;
  /** The task's subtask counts (total 0 when it has none). */
  subtasksDone: number;
  subtasksTotal: number;
  subtasksBlocked: boolean;
}

export function PriorityChip({ task }: { task: TaskRecord }) {
  const colour = taskPriorityColors[task.priority] ?? taskPriorityColors.medium;
  return (
    <span className="chip" style={{ color: colour, background: `${colour}1e` }}>
      {taskPriorityLabels[task.priority] ?? task.priority}
    </span>
  );
}

export function StateDot({ task, size = 9 }: { task: TaskRecord; size?: number }) {
  return (
    <span
      aria-hidden
      className="state-dot"
      style={{ width: size, height: size, background: taskStateColors[task.status] ?? "var(--text-dim)" }}
    />
  );
}

export const TaskRow = memo(function TaskRow(props: TaskRowProps) {
  const { task, indent, selected, onSelect, projects, assignee, busy } = props;
  const onClick = () => onSelect(task.id);
  const project = task.projectID ? projects.find((p) => p.id === task.projectID) : undefined;
  const attachments = task.attachments?.length ?? 0;
  return (
    <div
      className={`emp-row work-task-row items-center${indent ? " subtask" : ""}${selected ? " sel" : ""}`}
      role="button"
      tabIndex={0}
      data-task-id={task.id}
      onClick={onClick}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onClick();
        }
      }}
    >
      <span className="muted mono task-row-key">
        {taskKeyOf(task, projects)}
      </span>
      <StateDot task={task} />
      {indent && (
        <span className="muted fs-11">
          ↳
        </span>
      )}
      {/* The title keeps a readable width: when the row is too narrow for it and
          the chips, the chips and the state label wrap under the title. */}
      <div className="task-row-main">
        <span className="task-title" data-task-title="">{task.title}</span>
        <span className="task-row-chips">
          <PriorityChip task={task} />
          {project && (
            <span className="chip">
              {project.name}
              {project.paused ? " ⏸" : ""}
            </span>
          )}
          {props.subtasksTotal > 0 && (
            <span className={props.subtasksBlocked ? "chip subtasks-blocked" : "chip"}>
              {props.subtasksDone}/{props.subtasksTotal}
              {props.subtasksBlocked ? " ⚠" : ""}
            </span>
          )}
          {attachments > 0 && (
            <span className="muted fs-11">
              📎{attachments}
            </span>
          )}
          <span
            className="task-row-state"
            style={{ color: task.status === "done" ? "var(--text-dim)" : (taskStateColors[task.status] ?? "var(--text-dim)") }}
          >
            {taskStateLabels[task.status] ?? task.status}
          </span>
        </span>
      </div>
      {busy && <span className="muted">⚙️</span>}
      {assignee ? (
        <EmployeeAvatar e={assignee} size={22} />
      ) : (
        <span className="muted task-row-no-assignee">
          —
        </span>
      )}
    </div>
  );
});
