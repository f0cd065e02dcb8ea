// Everything that waits for the owner, with the actions that answer it.
import { useCallback, useMemo, useState } from "react";

import { taskKeyOf, type EmployeeRecord, type ProjectRecord, type TaskRecord } from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";
import { WindowedRows } from "../shell/windowedList";
import { approve, inboxContents, latestQuestion, requestChanges, REVIEW_PREVIEW, unblock, type InboxKind } from "./inbox";
import { useWindowStore, useWindowStoreApi } from "../shell/window";
import { ProjectFilter } from "../controls/controls";
import "../controls/work.css";
import "./inbox.css";

export interface InboxPageProps {
  openTask: (taskId: string) => void;
  openEmployee: (employeeId: string) => void;
}

export function InboxPage({ openTask, openEmployee }: InboxPageProps) {
  const store = useWindowStoreApi();
  const tasks = useWindowStore((s) => s.data.tasks);
  const employees = useWindowStore((s) => s.data.employees);
  const projects = useWindowStore((s) => s.data.projects);
  const unread = useWindowStore((s) => s.unread);
  const waiting = useWindowStore((s) => s.inboxCount() + s.totalUnread());
  const [kind, setKind] = useState<InboxKind>("all");
  const [projectFilter, setProjectFilter] = useState("all");
  const contents = useMemo(() => inboxContents(tasks, employees, unread, kind, projectFilter), [tasks, employees, unread, kind, projectFilter]);
  const nothing = contents.input.length === 0 && contents.review.length === 0 && contents.unread.length === 0;
  // The page scrolls itself, so its long sections draw only the cards in view.
  const [page, setPage] = useState<HTMLDivElement | null>(null);
  const scrollElement = useCallback(() => page, [page]);
  const employeeById = useMemo(() => new Map<string, EmployeeRecord>(employees.map((e) => [e.id, e])), [employees]);
  const inputCard = useCallback(
    (t: TaskRecord) => {
      const assignee = t.assigneeID ? employeeById.get(t.assigneeID) : undefined;
      const question = latestQuestion(t);
      return (
        <div className="section inbox-input-card" data-task-id={t.id}>
          <TaskHead task={t} projects={projects} assignee={assignee} />
          {question && (
            <div className="inbox-question prose-text">
              {question.text}
            </div>
          )}
          <div className="row gap-8 mt-8">
            {assignee && (
              <button type="button" className="primary" onClick={() => openEmployee(assignee.id)}>
                Answer in chat
              </button>
            )}
            <button type="button" onClick={() => openTask(t.id)}>
              Open task
            </button>
            <button type="button" onClick={() => unblock(store, t.id)}>
              Unblock &amp; resume
            </button>
          </div>
        </div>
      );
    },
    [employeeById, projects, openEmployee, openTask, store],
  );
  const reviewCard = useCallback(
    (t: TaskRecord) => {
      const assignee = t.assigneeID ? employeeById.get(t.assigneeID) : undefined;
      const last = t.comments[t.comments.length - 1];
      const outputs = t.attachments.filter((a) => a.isOutput);
      return (
        <div className="section inbox-review-card" data-task-id={t.id}>
          <TaskHead task={t} projects={projects} assignee={assignee} />
          {last && (
            <div className="muted prose-text inbox-last-comment">
              {last.author}: {last.text.slice(0, REVIEW_PREVIEW)}
            </div>
          )}
          {outputs.length > 0 && <div className="muted">📄 {outputs.map((a) => a.name).join(", ")}</div>}
          <div className="row gap-8 mt-8">
            <button
              type="button"
              className="primary inbox-approve"
              onClick={() => approve(store, t.id)}
            >
              Approve → Done
            </button>
            <button type="button" onClick={() => requestChanges(store, t.id)}>
              Request changes
            </button>
            <button type="button" onClick={() => openTask(t.id)}>
              Open task
            </button>
          </div>
        </div>
      );
    },
    [employeeById, projects, openTask, store],
  );

  return (
    <div ref={setPage} className="inbox-page">
      <div className="page">
        <div className="row inbox-head">
          <h2 className="m-0">Inbox</h2>
          {waiting > 0 && (
            <span className="pill inbox-waiting">
              {waiting}
            </span>
          )}
          <span className="flex-1" />
          <select aria-label="Kind" className="inbox-filter" value={kind} onChange={(e) => setKind(e.target.value as InboxKind)}>
            <option value="all">All</option>
            <option value="input">Needs input</option>
            <option value="review">Ready for review</option>
            <option value="messages">Messages</option>
          </select>
          <ProjectFilter projects={projects} withNone className="inbox-filter" value={projectFilter} onChange={setProjectFilter} />
        </div>

        {nothing && <div className="empty">All clear — nothing waiting for you.</div>}

        {contents.input.length > 0 && (
          <>
            <h3>🙋 Needs your input ({contents.input.length})</h3>
            <WindowedRows items={contents.input} keyOf={idOf} estimateSize={150} scrollElement={scrollElement} renderRow={inputCard} />
          </>
        )}

        {contents.review.length > 0 && (
          <>
            <h3>👀 Ready for review ({contents.review.length})</h3>
            <WindowedRows items={contents.review} keyOf={idOf} estimateSize={130} scrollElement={scrollElement} renderRow={reviewCard} />
          </>
        )}

        {contents.unread.length > 0 && (
          <>
            <h3>💬 Unread messages</h3>
            {contents.unread.map(({ employee, count }) => (
              <div
                key={employee.id}
                className="section row clickable"
                role="button"
                tabIndex={0}
                onClick={() => openEmployee(employee.id)}
              >
                <EmployeeAvatar e={employee} size={34} />
                <b className="flex-1">{employee.name}</b>
                <span className="badge inbox-unread-count">
                  {count}
                </span>
              </div>
            ))}
          </>
        )}
      </div>
    </div>
  );
}

const idOf = (t: TaskRecord) => t.id;

function TaskHead({ task, projects, assignee }: { task: TaskRecord; projects: readonly ProjectRecord[]; assignee?: EmployeeRecord }) {
  return (
    <div className="row">
      <b className="grow">
        <span className="muted mono">
          {taskKeyOf(task, projects)}
        </span>{" "}
        {task.title}
      </b>
      {assignee && (
        <span className="muted">
          {assignee.emoji} {assignee.name}
        </span>
      )}
    </div>
  );
}
