import { taskKeyOf, taskStateColors, taskStateLabels, taskStates, type TaskRecord, type TaskState } from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";
import { MONO } from "./format";
import { useWindowStore, useWindowStoreApi } from "./storeAccess";
import { moveTask } from "./taskBoard";
import { PriorityChip } from "./TaskRow";

export interface KanbanBoardProps {
  /** The filtered, sorted tasks. */
  tasks: readonly TaskRecord[];
  onSelect: (taskId: string) => void;
}

// Drag data type of a card: its task id as plain text.
const DRAG_TYPE = "text";

/**
 * One column per task state; cards move between columns by drag and drop.
 * From the keyboard a card is selected with Enter or Space and moved with the
 * detail's Status; the board itself takes the focus so that arrow keys can
 * scroll to the columns cut off at the right.
 */
export function KanbanBoard({ tasks, onSelect }: KanbanBoardProps) {
  const store = useWindowStoreApi();
  return (
    <div
      className="work-kanban"
      role="region"
      aria-label="Kanban board"
      tabIndex={0}
      style={{ display: "flex", gap: 12, overflowX: "auto", alignItems: "flex-start" }}
    >
      {taskStates.map((state) => (
        <KanbanColumn
          key={state}
          state={state}
          tasks={tasks.filter((t) => t.status === state)}
          onSelect={onSelect}
          onDropTask={(taskId) => moveTask(store, taskId, state)}
        />
      ))}
    </div>
  );
}

interface KanbanColumnProps {
  state: TaskState;
  tasks: readonly TaskRecord[];
  onSelect: (taskId: string) => void;
  onDropTask: (taskId: string) => void;
}

function KanbanColumn({ state, tasks, onSelect, onDropTask }: KanbanColumnProps) {
  return (
    <div
      data-column={state}
      role="group"
      aria-label={taskStateLabels[state]}
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        e.preventDefault();
        const id = e.dataTransfer?.getData(DRAG_TYPE);
        if (id) onDropTask(id);
      }}
      style={{
        flex: "1 1 0",
        minWidth: 220,
        background: "var(--panel)",
        border: "1px solid var(--border)",
        borderRadius: 12,
        padding: 10,
      }}
    >
      <div className="row" style={{ gap: 6, marginBottom: 8 }}>
        <span style={{ width: 9, height: 9, borderRadius: "50%", background: taskStateColors[state] }} />
        <b>{taskStateLabels[state]}</b>
        <span className="muted">{tasks.length}</span>
      </div>
      {tasks.map((t) => (
        <KanbanCard key={t.id} task={t} onClick={() => onSelect(t.id)} />
      ))}
    </div>
  );
}

function KanbanCard({ task, onClick }: { task: TaskRecord; onClick: () => void }) {
  const projects = useWindowStore((s) => s.data.projects);
  const assignee = useWindowStore((s) => (task.assigneeID ? s.data.employees.find((e) => e.id === task.assigneeID) : undefined));
  return (
    <div
      draggable
      className="work-kanban-card"
      role="button"
      tabIndex={0}
      data-task-id={task.id}
      onDragStart={(e) => e.dataTransfer?.setData(DRAG_TYPE, task.id)}
      onClick={onClick}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onClick();
        }
      }}
      // The web view reveals a focused card only in part; a card reached by the keyboard is shown whole.
      onFocus={(e) => {
        const card = e.currentTarget;
        if (card.matches(":focus-visible")) card.scrollIntoView?.({ block: "nearest", inline: "nearest" });
      }}
      style={{ background: "var(--panel)", boxShadow: "var(--shadow)", borderRadius: 8, padding: 9, marginBottom: 6, cursor: "pointer" }}
    >
      <div className="row" style={{ justifyContent: "space-between", gap: 6 }}>
        <span className="muted" style={{ fontFamily: MONO, fontSize: 11 }}>
          {taskKeyOf(task, projects)}
        </span>
        <PriorityChip task={task} />
      </div>
      <div data-task-title="" style={{ margin: "4px 0" }}>{task.title}</div>
      {assignee && (
        <div className="row" style={{ gap: 6 }}>
          <EmployeeAvatar e={assignee} size={18} />
          <span className="muted" style={{ fontSize: 12 }}>
            {assignee.name}
          </span>
        </div>
      )}
    </div>
  );
}
