import {
  taskKeyOf,
  taskPriorityColors,
  taskPriorityLabels,
  taskStateColors,
  taskStateLabels,
  type TaskRecord,
} from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";
import { MONO } from "./format";
import { useWindowStore } from "./storeAccess";
import type { SubtaskSummary } from "./taskBoard";

export interface TaskRowProps {
  task: TaskRecord;
  /** Drawn as a subtask under its parent. */
  indent: boolean;
  selected: boolean;
  onClick: () => void;
  /** The task's subtask counts, when it has subtasks. */
  subtasks?: SubtaskSummary;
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
      style={{ width: size, height: size, borderRadius: "50%", flexShrink: 0, background: taskStateColors[task.status] ?? "var(--text-dim)" }}
    />
  );
}

export function TaskRow({ task, indent, selected, onClick, subtasks }: TaskRowProps) {
  const projects = useWindowStore((s) => s.data.projects);
  const assignee = useWindowStore((s) => (task.assigneeID ? s.data.employees.find((e) => e.id === task.assigneeID) : undefined));
  const busy = useWindowStore((s) => (task.assigneeID ? !!s.busy[task.assigneeID] : false));
  const project = task.projectID ? projects.find((p) => p.id === task.projectID) : undefined;
  const attachments = task.attachments?.length ?? 0;
  return (
    <div
      className={`emp-row work-task-row${selected ? " sel" : ""}`}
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
      style={{ alignItems: "center", marginLeft: indent ? 24 : 0 }}
    >
      <span className="muted" style={{ width: 62, flexShrink: 0, fontFamily: MONO, fontSize: 11.5 }}>
        {taskKeyOf(task, projects)}
      </span>
      <StateDot task={task} />
      {indent && (
        <span className="muted" style={{ fontSize: 11 }}>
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
          {subtasks && subtasks.total > 0 && (
            <span
              className="chip"
              style={subtasks.blocked ? { color: "var(--danger)", background: "color-mix(in srgb, var(--danger) 14%, transparent)" } : undefined}
            >
              {subtasks.done}/{subtasks.total}
              {subtasks.blocked ? " ⚠" : ""}
            </span>
          )}
          {attachments > 0 && (
            <span className="muted" style={{ fontSize: 11 }}>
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
        <span className="muted" style={{ width: 22, textAlign: "center", flexShrink: 0 }}>
          —
        </span>
      )}
    </div>
  );
}
