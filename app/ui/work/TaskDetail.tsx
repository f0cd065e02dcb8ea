// The selected task at the right of the task board: its fields, work, files,
// subtasks, comments and history.
import { useId, useState } from "react";

import {
  OWNER_AUTHOR,
  taskKeyOf,
  taskStateLabels,
  taskStates,
  type TaskRecord,
  type TaskState,
} from "../../store/model";
import { SvgIcon } from "../shell/SvgIcon";
import { AssigneeField, PriorityField, ProjectField } from "./fields";
import { localDateTime, MONO } from "./format";
import { MentionText } from "./MentionText";
import { confirmBox, useWindowStore, useWindowStoreApi } from "./storeAccess";
import { StateDot } from "./TaskRow";
import { assignTask, attachFiles, patchTask, sendComment } from "./taskDetailActions";
import { TaskDialog } from "./TaskDialog";

export interface TaskDetailProps {
  task: TaskRecord;
  onClose: () => void;
  onSelect: (taskId: string) => void;
  openEmployee?: (employeeId: string) => void;
}

const sectionHead = { fontSize: 13, fontWeight: 600, margin: "16px 0 8px" } as const;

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

  const assignee = task.assigneeID ? employees.find((e) => e.id === task.assigneeID) : undefined;
  const parent = task.parentTaskID ? allTasks.find((t) => t.id === task.parentTaskID) : undefined;
  const subtasks = allTasks.filter((t) => t.parentTaskID === task.id);
  const subtasksDone = subtasks.filter((t) => t.status === "done").length;
  const names = employees.map((e) => e.name);
  const showWork = !!assignee && assignee.status === "active" && task.status !== "done";

  const remove = async () => {
    if (!(await confirmBox(store, "Delete this task?"))) return;
    store.getState().deleteTask(task.id);
    onClose();
  };
  const send = () => {
    if (sendComment(store, task.id, comment)) setComment("");
  };

  return (
    <aside
      aria-label="Task detail"
      style={{ width: 400, flexShrink: 0, borderLeft: "1px solid var(--border)", background: "var(--panel)", overflowY: "auto", padding: 16 }}
    >
      <div className="row" style={{ gap: 6 }}>
        <span className="badge" style={{ fontFamily: MONO }}>
          {taskKeyOf(task, projects)}
        </span>
        <span style={{ flex: 1 }} />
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

      <h3 style={{ margin: "10px 0", fontSize: 16 }}>{task.title}</h3>

      {parent && (
        <div className="muted" role="button" tabIndex={0} style={{ cursor: "pointer", marginBottom: 10 }} onClick={() => onSelect(parent.id)}>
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
        <div className="row" style={{ gap: 8, flexWrap: "wrap", marginBottom: 6 }}>
          <button type="button" className="primary" disabled={assigneeBusy} onClick={() => store.getState().startWorkIfPossible(task.id, true)}>
            <span className="row" style={{ gap: 5 }}>
              <SvgIcon name="play" size={12} />
              {assigneeBusy ? "Working…" : "Start work now"}
            </span>
          </button>
          {assigneeBusy && (
            <button type="button" className="danger" onClick={() => store.getState().requestCancelWork(assignee.id)}>
              <span className="row" style={{ gap: 5 }}>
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

      <div style={sectionHead}>Description</div>
      <div className="muted" style={{ whiteSpace: "pre-wrap", overflowWrap: "anywhere" }}>
        {task.details !== "" ? task.details : "No description."}
      </div>

      <div className="row" style={{ ...sectionHead, justifyContent: "space-between" }}>
        <span>Files ({task.attachments.length})</span>
        <button type="button" onClick={() => void attachFiles(store, task.id)}>
          <span className="row" style={{ gap: 5 }}>
            <SvgIcon name="paperclip" size={12} />
            Attach
          </span>
        </button>
      </div>
      {task.attachments.length === 0 ? (
        <div className="muted" style={{ fontSize: 12 }}>
          No files yet.
        </div>
      ) : (
        task.attachments.map((a) => (
          <div key={a.id} className="row" style={{ gap: 8, padding: "3px 0" }}>
            <SvgIcon name={a.isOutput ? "doc" : "paperclip"} size={13} />
            <span style={{ overflowWrap: "anywhere" }}>{a.name}</span>
            <span className="muted" style={{ fontSize: 11 }}>
              {a.isOutput ? "output" : "input"} · {a.addedBy}
            </span>
          </div>
        ))
      )}

      <div className="row" style={{ ...sectionHead, justifyContent: "space-between" }}>
        <span>
          Subtasks ({subtasksDone}/{subtasks.length})
        </span>
        <button type="button" onClick={() => setSubtaskOpen(true)}>
          <span className="row" style={{ gap: 5 }}>
            <SvgIcon name="plus" size={12} />
            New subtask
          </span>
        </button>
      </div>
      {subtasks.length === 0 ? (
        <div className="muted" style={{ fontSize: 12 }}>
          No subtasks.
        </div>
      ) : (
        subtasks.map((t) => (
          <div key={t.id} className="emp-row" role="button" tabIndex={0} style={{ alignItems: "center", cursor: "pointer" }} onClick={() => onSelect(t.id)}>
            <StateDot task={t} size={8} />
            <span style={{ flex: 1, minWidth: 0 }}>{t.title}</span>
            <span className="badge">{taskStateLabels[t.status] ?? t.status}</span>
          </div>
        ))
      )}

      <div style={sectionHead}>Comments ({task.comments.length})</div>
      {task.comments.map((c) => (
        <div key={c.id} style={{ borderBottom: "1px solid var(--border)", padding: "6px 0" }}>
          <div className="muted" style={{ fontSize: 12 }}>
            <b>{c.author}</b> · {localDateTime(c.date)}
          </div>
          <div style={{ whiteSpace: "pre-wrap", overflowWrap: "anywhere" }}>
            <MentionText text={c.text} names={names} />
          </div>
        </div>
      ))}
      <div className="row" style={{ gap: 8, marginTop: 8 }}>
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

      <details style={{ marginTop: 16 }}>
        <summary style={{ fontWeight: 600, cursor: "pointer" }}>History ({task.history.length})</summary>
        {[...task.history].reverse().map((h) => (
          <div key={h.id} className="muted" style={{ fontSize: 12, marginTop: 4 }}>
            {localDateTime(h.date)} — {h.author}: {h.change}
          </div>
        ))}
      </details>

      {editOpen && <TaskDialog editTask={task} onClose={() => setEditOpen(false)} />}
      {subtaskOpen && <TaskDialog parentTask={task} onClose={() => setSubtaskOpen(false)} />}
    </aside>
  );
}
