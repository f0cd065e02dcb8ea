// Every task of the company, as a list with subtasks under their parents or
// as a kanban board, with the selected task's detail panel at the right.
import { useCallback, useMemo, useRef, useState } from "react";

import { taskStateLabels, taskStates, type EmployeeRecord, type TaskRecord } from "../../store/model";
import { byId } from "../../store/records";
import { SvgIcon } from "../shell/SvgIcon";
import { ProjectFilter } from "../controls/controls";
import { KanbanBoard } from "./KanbanBoard";
import { RecurringTasksDialog } from "./RecurringTasksDialog";
import { useWindowStore, useWindowStoreApi } from "../shell/window";
import {
  boardTasks,
  boardTasksAfterOneChange,
  byStatus,
  taskCompare,
  type BoardFilters,
  type BoardSort,
  type BoardView,
  type StatusFilter,
} from "./taskBoard";
import { TaskDetail } from "./TaskDetail";
import { NewTaskDialog } from "./TaskDialog";
import { TaskList } from "./TaskList";
import "../controls/work.css";
import "./taskBoard.css";

export interface TaskBoardPageProps {
  openEmployee: (employeeId: string) => void;
}

export function TaskBoardPage({ openEmployee }: TaskBoardPageProps) {
  const store = useWindowStoreApi();
  const tasks = useWindowStore((s) => s.data.tasks);
  const projects = useWindowStore((s) => s.data.projects);
  const employees = useWindowStore((s) => s.data.employees);
  const scheduleCount = useWindowStore((s) => s.data.schedules.length);
  const storedFilter = useWindowStore((s) => s.taskProjectFilter);
  const selectedId = useWindowStore((s) => s.selectedTaskID);
  const selectedTask = useWindowStore((s) => byId(s.data.tasks, s.selectedTaskID));

  const [view, setView] = useState<BoardView>("list");
  const [status, setStatus] = useState<StatusFilter>("all");
  const [sort, setSort] = useState<BoardSort>("recent");
  const [hideDone, setHideDone] = useState(false);
  const [newOpen, setNewOpen] = useState(false);
  const [recurringOpen, setRecurringOpen] = useState(false);

  // A filter naming a project that was deleted since shows every task.
  const projectFilter =
    storedFilter === "all" || storedFilter === "none" || projects.some((p) => p.id === storedFilter) ? storedFilter : "all";
  const sortFn = useMemo(() => taskCompare(sort, employees), [sort, employees]);
  // A change to one task, or a task added, moves that task alone in the order the board had.
  const lastOrder = useRef<{ tasks: readonly TaskRecord[]; employees: readonly EmployeeRecord[]; filters: BoardFilters; order: TaskRecord[] } | null>(null);
  const sorted = useMemo(() => {
    const filters: BoardFilters = { projectFilter, hideDone, sort };
    const last = lastOrder.current;
    const same = last && last.employees === employees && last.filters.projectFilter === projectFilter && last.filters.hideDone === hideDone && last.filters.sort === sort;
    const order = (same && boardTasksAfterOneChange(last.tasks, last.order, tasks, employees, filters)) || boardTasks(tasks, employees, filters);
    lastOrder.current = { tasks, employees, filters, order };
    return order;
  }, [tasks, employees, projectFilter, hideDone, sort]);
  const listed = useMemo(() => byStatus(sorted, status), [sorted, status]);
  const select = useCallback((id: string) => store.getState().setSelectedTask(id), [store]);
  // Held as state: the lists below need the element once it exists, and a
  // parent's ref is only set after its children's first effects have run.
  const [page, setPage] = useState<HTMLDivElement | null>(null);
  const scrollElement = useCallback(() => page, [page]);

  return (
    // The header spans the list and the detail panel, so that opening a task
    // does not squeeze the toolbar; only the list below it scrolls.
    <div className="task-board">
      <div className="page task-board-head">
        <div className="row task-board-bar">
          <h2 className="m-0">Task Board</h2>
          <div className="row task-board-toolbar" data-board-toolbar="">
            <select aria-label="View" className="task-board-view" value={view} onChange={(e) => setView(e.target.value as BoardView)}>
              <option value="list">List</option>
              <option value="kanban">Kanban</option>
            </select>
            <ProjectFilter
              projects={projects}
              withNone
              className="task-board-project"
              value={projectFilter}
              onChange={(v) => store.getState().setTaskProjectFilter(v)}
            />
            {view === "list" && (
              <>
                <select aria-label="Status" className="task-board-status" value={status} onChange={(e) => setStatus(e.target.value as StatusFilter)}>
                  <option value="all">All statuses</option>
                  {taskStates.map((s) => (
                    <option key={s} value={s}>
                      {taskStateLabels[s]}
                    </option>
                  ))}
                </select>
                <select aria-label="Sort" className="task-board-sort" value={sort} onChange={(e) => setSort(e.target.value as BoardSort)}>
                  <option value="recent">Recently updated</option>
                  <option value="taskid">Task ID</option>
                  <option value="assignee">Assignee</option>
                </select>
              </>
            )}
            <label className="row gap-4 nowrap">
              <input type="checkbox" className="w-auto" checked={hideDone} onChange={(e) => setHideDone(e.target.checked)} />
              Hide done
            </label>
            <button type="button" title="Tasks Ormex creates automatically on a schedule" onClick={() => setRecurringOpen(true)}>
              <span className="row gap-5">
                <SvgIcon name="repeat" size={13} />
                {scheduleCount > 0 ? `Recurring (${scheduleCount})` : "Recurring"}
              </span>
            </button>
            <button type="button" className="primary" onClick={() => setNewOpen(true)}>
              <span className="row gap-5">
                <SvgIcon name="plus" size={13} />
                New task
              </span>
            </button>
          </div>
        </div>
      </div>

      <div className="task-board-body">
        <div ref={setPage} className="page task-board-main">
          {sorted.length === 0 ? (
            <div className="muted">No tasks match. Create one and assign it — the agent starts working automatically.</div>
          ) : view === "list" ? (
            <TaskList tasks={listed} sortFn={sortFn} selected={selectedId} onSelect={select} scrollElement={scrollElement} />
          ) : (
            <KanbanBoard tasks={sorted} onSelect={select} scrollElement={scrollElement} />
          )}
        </div>

        {selectedTask && (
          <TaskDetail task={selectedTask} onClose={() => store.getState().setSelectedTask(null)} onSelect={select} openEmployee={openEmployee} />
        )}
      </div>

      {newOpen && (
        <NewTaskDialog
          defaultProject={projectFilter !== "all" && projectFilter !== "none" ? projectFilter : null}
          onClose={() => setNewOpen(false)}
        />
      )}
      {recurringOpen && <RecurringTasksDialog onClose={() => setRecurringOpen(false)} />}
    </div>
  );
}
