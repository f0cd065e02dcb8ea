import { memo, useCallback, useMemo } from "react";

import {
  taskKeyOf,
  taskStateColors,
  taskStateLabels,
  taskStates,
  type EmployeeRecord,
  type ProjectRecord,
  type TaskRecord,
  type TaskState,
} from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";
import { WindowedRows } from "../shell/windowedList";
import { useWindowStore, useWindowStoreApi } from "../shell/window";
import { moveTask } from "./taskBoard";
import { PriorityChip } from "./TaskRow";

export interface KanbanBoardProps {
  /** The filtered, sorted tasks. */
  tasks: readonly TaskRecord[];
  /** The same function from render to render, so unchanged cards are not re-drawn. */
  onSelect: (taskId: string) => void;
  /** The element the board scrolls in (the page holding it). */
  scrollElement: () => HTMLElement | null;
}

// Drag data type of a card: its task id as plain text.
const DRAG_TYPE = "text";

// A card's height before it is drawn (key line, a one-line title, assignee line, margin).
const CARD_HEIGHT = 92;

/**
 * One column per task state; cards move between columns by drag and drop.
 * From the keyboard a card is selected with Enter or Space and moved with the
 * detail's Status; the board itself takes the focus so that arrow keys can
 * scroll to the columns cut off at the right. Only the cards in view are drawn.
 */
export function KanbanBoard({ tasks, onSelect, scrollElement }: KanbanBoardProps) {
  const store = useWindowStoreApi();
  // The board reads the store once for every card; a card only gets its own records.
  const projects = useWindowStore((s) => s.data.projects);
  const employees = useWindowStore((s) => s.data.employees);
  const employeeById = useMemo(() => new Map<string, EmployeeRecord>(employees.map((e) => [e.id, e])), [employees]);
  const columns = useMemo(() => {
    const out = new Map<TaskState, TaskRecord[]>(taskStates.map((s) => [s, []]));
    for (const t of tasks) out.get(t.status)?.push(t);
    return out;
  }, [tasks]);
  const onDropTask = useCallback((taskId: string, state: TaskState) => moveTask(store, taskId, state), [store]);
  return (
    <div
      className="work-kanban"
      role="region"
      aria-label="Kanban board"
      tabIndex={0}
    >
      {taskStates.map((state) => (
        <KanbanColumn
          key={state}
          state={state}
          tasks={columns.get(state) ?? []}
          projects={projects}
          employeeById={employeeById}
          onSelect={onSelect}
          onDropTask={onDropTask}
          scrollElement={scrollElement}
        />
      ))}
    </div>
  );
}

interface KanbanColumnProps {
  state: TaskState;
  tasks: readonly TaskRecord[];
  projects: readonly ProjectRecord[];
  employeeById: ReadonlyMap<string, EmployeeRecord>;
  onSelect: (taskId: string) => void;
  onDropTask: (taskId: string, state: TaskState) => void;
  scrollElement: () => HTMLElement | null;
}

function KanbanColumn({ state, tasks, projects, employeeById, onSelect, onDropTask, scrollElement }: KanbanColumnProps) {
  const renderCard = useCallback(
    (t: TaskRecord) => (
      <KanbanCard task={t} projects={projects} assignee={t.assigneeID ? employeeById.get(t.assigneeID) : undefined} onSelect={onSelect} />
    ),
    [projects, employeeById, onSelect],
  );
  return (
    <div
      className="kanban-column"
      data-column={state}
      role="group"
      aria-label={taskStateLabels[state]}
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        e.preventDefault();
        const id = e.dataTransfer?.getData(DRAG_TYPE);
        if (id) onDropTask(id, state);
      }}
    >
      <div className="row gap-6 mb-8">
        <span className="kanban-column-dot" style={{ background: taskStateColors[state] }} />
        <b>{taskStateLabels[state]}</b>
        <span className="muted">{tasks.length}</span>
      </div>
      <WindowedRows items={tasks} keyOf={idOf} estimateSize={CARD_HEIGHT} scrollElement={scrollElement} renderRow={renderCard} />
    </div>
  );
}

const idOf = (t: TaskRecord) => t.id;

interface KanbanCardProps {
  task: TaskRecord;
  projects: readonly ProjectRecord[];
  assignee: EmployeeRecord | undefined;
  onSelect: (taskId: string) => void;
}

const KanbanCard = memo(function KanbanCard({ task, projects, assignee, onSelect }: KanbanCardProps) {
  const onClick = () => onSelect(task.id);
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
    >
      <div className="row kanban-card-head">
        <span className="muted mono fs-11">
          {taskKeyOf(task, projects)}
        </span>
        <PriorityChip task={task} />
      </div>
      <div className="kanban-card-title" data-task-title="">{task.title}</div>
      {assignee && (
        <div className="row gap-6">
          <EmployeeAvatar e={assignee} size={18} />
          <span className="muted fs-12">
            {assignee.name}
          </span>
        </div>
      )}
    </div>
  );
});
