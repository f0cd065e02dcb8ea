// The selected task at the right of the task board: its fields, work, files,
// subtasks, comments and history.
import { useId, useMemo, useState } from "react";

import {
  OWNER_AUTHOR,
  taskKeyOf,
  taskStateLabels,
  taskStates,
  type TaskRecord,
  type TaskState,
} from "../../store/model";
import { byId } from "../../store/records";
import { SvgIcon } from "../shell/SvgIcon";
import { AssigneeField, PriorityField, ProjectField } from "./fields";
import { localDateTime } from "../controls/format";
import { MentionText } from "../controls/MentionText";
import { confirmBox, platformOf, useWindowStore, useWindowStoreApi } from "../shell/window";
import { subtasksByParent } from "./taskBoard";
import { StateDot } from "./TaskRow";
import { assignTask, attachFiles, patchTask, sendComment } from "./taskDetailActions";
import { TaskDialog } from "./TaskDialog";
import "./taskDetail.css";

export interface TaskDetailProps {
  task: TaskRecord;
  onClose: () => void;
  onSelect: (taskId: string) => void;
  openEmployee?: (employeeId: string) => void;
}


export function TaskDetail({ task, onClose, onSelect, openEmployee }: TaskDetailProps) {
  const store = useWindowStoreApi();
  const projects = useWindowStore((s) => s.data.projects);
  const employees = useWindowStore((s) => s.data.employees);
  const allTasks = useWindowStore((s) => s.data.tasks);
  const assigneeBusy = useWindowStore((s) => (task.assigneeID ? !!s.busy[task.assigneeID] : false));
  const [comment, setComment] = useState("");
  const [editOpen, setEditOpen] = useState(false);
  const [subtaskOpen, setSubtaskOpen] = useState(false);
  // Ids of its own: document headings in another view may take any readable id.
  const fid = useId();

  const assignee = byId(employees, task.assigneeID);
  const parent = byId(allTasks, task.parentTaskID);
  const subtasks = subtasksByParent(allTasks).get(task.id) ?? [];
  const subtasksDone = subtasks.filter((t) => t.status === "done").length;
  // The same list while the employees stay the same, so the comments' mentions are not worked out again at each change.
  const names = useMemo(() => employees.map((e) => e.name), [employees]);
  const showWork = !!assignee && assignee.status === "active" && task.status !== "done";

  const remove = async () => {
    if (!(await confirmBox(platformOf(store), "Delete this task?"))) return;
    store.getState().deleteTask(task.id);
    onClose();
  };
  const send = () => {
    if (sendComment(store, task.id, comment)) setComment("");
  };

  return (
    <aside
      aria-label="Task detail"
      className="task-detail"
    >
      <div className="row gap-6">
        <span className="badge mono">
          {taskKeyOf(task, projects)}
        </span>
        <span className="flex-1" />
        <button type="button" title="Edit task" aria-label="Edit task" onClick={() => setEditOpen(true)}>
          <SvgIcon name="edit" size={13} />
        </button>
        <button type="button" className="danger" title="Delete task" aria-label="Delete task" onClick={() => void remove()}>
          <SvgIcon name="trash" size={13} />
        </button>
        <button type="button" aria-label="Close" onClick={onClose}>
          <SvgIcon name="close" size={13} />
        </button>
      </div>

      <h3 className="task-detail-title">{task.title}</h3>

      {parent && (
        <div className="muted clickable mb-10" role="button" tabIndex={0} onClick={() => onSelect(parent.id)}>
          ↑ subtask of {taskKeyOf(parent, projects)} {parent.title}
        </div>
      )}

      <div className="field">
        <label htmlFor={`${fid}-status`}>Status</label>
        <select
          id={`${fid}-status`}
          value={task.status}
          onChange={(e) => store.getState().changeTaskStatus(task.id, e.target.value as TaskState, OWNER_AUTHOR, null)}
        >
          {taskStates.map((s) => (
            <option key={s} value={s}>
              {taskStateLabels[s]}
            </option>
          ))}
        </select>
      </div>

      <AssigneeField id={`${fid}-assignee`} label="Assignee" value={task.assigneeID} onChange={(a) => assignTask(store, task, a)} />

      <div className="grid2">
        <PriorityField id={`${fid}-priority`} label="Priority" value={task.priority} onChange={(priority) => patchTask(store, task.id, { priority })} />
        <ProjectField id={`${fid}-project`} label="Project" value={task.projectID} onChange={(projectID) => patchTask(store, task.id, { projectID })} />
      </div>

      {showWork && assignee && (
        <div className="row task-detail-chips">
          <button type="button" className="primary" disabled={assigneeBusy} onClick={() => store.getState().startWorkIfPossible(task.id, true)}>
            <span className="row gap-5">
              <SvgIcon name="play" size={12} />
              {assigneeBusy ? "Working…" : "Start work now"}
            </span>
          </button>
          {assigneeBusy && (
            <button type="button" className="danger" onClick={() => store.getState().requestCancelWork(assignee.id)}>
              <span className="row gap-5">
                <SvgIcon name="stop" size={12} />
                Stop
              </span>
            </button>
          )}
          {openEmployee && (
            <button type="button" onClick={() => openEmployee(assignee.id)}>
              Open chat
            </button>
          )}
        </div>
      )}

      <div className="task-detail-head">Description</div>
      <div className="muted prose-text">
        {task.details !== "" ? task.details : "No description."}
      </div>

      <div className="row task-detail-head spread">
        <span>Files ({task.attachments.length})</span>
        <button type="button" onClick={() => void attachFiles(store, task.id)}>
          <span className="row gap-5">
            <SvgIcon name="paperclip" size={12} />
            Attach
          </span>
        </button>
      </div>
      {task.attachments.length === 0 ? (
        <div className="muted fs-12">
          No files yet.
        </div>
      ) : (
        task.attachments.map((a) => (
          <div key={a.id} className="row task-detail-file">
            <SvgIcon name={a.isOutput ? "doc" : "paperclip"} size={13} />
            <span className="break-anywhere">{a.name}</span>
            <span className="muted fs-11">
              {a.isOutput ? "output" : "input"} · {a.addedBy}
            </span>
          </div>
        ))
      )}

      <div className="row task-detail-head spread">
        <span>
          Subtasks ({subtasksDone}/{subtasks.length})
        </span>
        <button type="button" onClick={() => setSubtaskOpen(true)}>
          <span className="row gap-5">
            <SvgIcon name="plus" size={12} />
            New subtask
          </span>
        </button>
      </div>
      {subtasks.length === 0 ? (
        <div className="muted fs-12">
          No subtasks.
        </div>
      ) : (
        subtasks.map((t) => (
          <div key={t.id} className="emp-row items-center clickable" role="button" tabIndex={0} onClick={() => onSelect(t.id)}>
            <StateDot task={t} size={8} />
            <span className="grow">{t.title}</span>
            <span className="badge">{taskStateLabels[t.status] ?? t.status}</span>
          </div>
        ))
      )}

      <div className="task-detail-head">Comments ({task.comments.length})</div>
      {task.comments.map((c) => (
        <div key={c.id} className="task-detail-comment">
          <div className="muted fs-12">
            <b>{c.author}</b> · {localDateTime(c.date)}
          </div>
          <div className="prose-text">
            <MentionText text={c.text} names={names} />
          </div>
        </div>
      ))}
      <div className="row gap-8 mt-8">
        <input
          placeholder="Add a comment…"
          value={comment}
          onChange={(e) => setComment(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.nativeEvent.isComposing) send();
          }}
        />
        <button type="button" onClick={send}>
          Send
        </button>
      </div>

      <details className="task-detail-history">
        <summary className="semibold clickable">History ({task.history.length})</summary>
        {[...task.history].reverse().map((h) => (
          <div key={h.id} className="muted task-detail-change">
            {localDateTime(h.date)} — {h.author}: {h.change}
          </div>
        ))}
      </details>

      {editOpen && <TaskDialog editTask={task} onClose={() => setEditOpen(false)} />}
      {subtaskOpen && <TaskDialog parentTask={task} onClose={() => setSubtaskOpen(false)} />}
    </aside>
  );
}
