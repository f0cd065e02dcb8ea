import { useMemo } from "react";

import type { TaskRecord } from "../../store/model";
import { useWindowStore } from "./storeAccess";
import { listRows, subtaskSummaries, type TaskCompare } from "./taskBoard";
import { TaskRow } from "./TaskRow";

export interface TaskListProps {
  /** The filtered, sorted tasks. */
  tasks: readonly TaskRecord[];
  /** The comparison of the current sort order (subtasks under their parent are sorted with it). */
  sortFn: TaskCompare;
  selected: string | null;
  onSelect: (taskId: string) => void;
}

/** The tasks as a list, each top-level task followed by its subtasks. */
export function TaskList({ tasks, sortFn, selected, onSelect }: TaskListProps) {
  const allTasks = useWindowStore((s) => s.data.tasks);
  const rows = useMemo(() => listRows(tasks, allTasks, sortFn), [tasks, allTasks, sortFn]);
  const summaries = useMemo(() => subtaskSummaries(allTasks), [allTasks]);
  return (
    <div role="list">
      {rows.map(({ task, indent }) => (
        <div role="listitem" key={task.id}>
          <TaskRow
            task={task}
            indent={indent}
            selected={task.id === selected}
            subtasks={summaries.get(task.id)}
            onClick={() => onSelect(task.id)}
          />
        </div>
      ))}
    </div>
  );
}
