import { useCallback, useMemo } from "react";

import type { EmployeeRecord, TaskRecord } from "../../store/model";
import { WindowedRows } from "../shell/windowedList";
import { useWindowStore } from "../shell/window";
import { listRows, subtaskSummary, subtasksByParent, type ListRow, type TaskCompare } from "./taskBoard";
import { TaskRow } from "./TaskRow";

export interface TaskListProps {
  /** The filtered, sorted tasks. */
  tasks: readonly TaskRecord[];
  /** The comparison of the current sort order (subtasks under their parent are sorted with it). */
  sortFn: TaskCompare;
  selected: string | null;
  /** The same function from render to render, so unchanged rows are not re-drawn. */
  onSelect: (taskId: string) => void;
  /** The element the list scrolls in (the page holding it). */
  scrollElement: () => HTMLElement | null;
}

// A row's height before it is drawn (one line of text and the row's padding and margin).
const ROW_HEIGHT = 42;

const keyOf = (row: ListRow) => row.task.id;

/** The tasks as a list, each top-level task followed by its subtasks; only the rows in view are drawn. */
export function TaskList({ tasks, sortFn, selected, onSelect, scrollElement }: TaskListProps) {
  const allTasks = useWindowStore((s) => s.data.tasks);
  const projects = useWindowStore((s) => s.data.projects);
  const employees = useWindowStore((s) => s.data.employees);
  const busy = useWindowStore((s) => s.busy);
  const rows = useMemo(() => listRows(tasks, allTasks, sortFn), [tasks, allTasks, sortFn]);
  const children = subtasksByParent(allTasks);
  const employeeById = useMemo(() => new Map<string, EmployeeRecord>(employees.map((e) => [e.id, e])), [employees]);

  const renderRow = useCallback(
    ({ task, indent }: ListRow) => {
      // Counted for the rows drawn only, not for every parent at each change.
      const subtasks = subtaskSummary(children.get(task.id));
      return (
        <TaskRow
          task={task}
          indent={indent}
          selected={task.id === selected}
          onSelect={onSelect}
          projects={projects}
          assignee={task.assigneeID ? employeeById.get(task.assigneeID) : undefined}
          busy={task.assigneeID ? busy[task.assigneeID] === true : false}
          subtasksDone={subtasks.done}
          subtasksTotal={subtasks.total}
          subtasksBlocked={subtasks.blocked}
        />
      );
    },
    [children, selected, onSelect, projects, employeeById, busy],
  );

  return (
    <WindowedRows role="list" rowRole="listitem" items={rows} keyOf={keyOf} estimateSize={ROW_HEIGHT} scrollElement={scrollElement} renderRow={renderRow} follow={selected} />
  );
}
