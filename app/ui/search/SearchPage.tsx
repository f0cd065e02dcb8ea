// One box that searches the whole company as the owner types.
import { useMemo, useState, type ReactNode } from "react";

import { taskKeyOf, taskStateColors } from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";
import { SvgIcon } from "../shell/SvgIcon";
import { localDate } from "../controls/format";
import { searchCompany, searchExcerpt, needleOf } from "./search";
import { useWindowStore } from "../shell/window";
import "../controls/work.css";
import "./search.css";

export interface SearchPageProps {
  openTask: (taskId: string) => void;
  openEmployee: (employeeId: string) => void;
}


export function SearchPage({ openTask, openEmployee }: SearchPageProps) {
  const data = useWindowStore((s) => s.data);
  const [query, setQuery] = useState("");
  // The bar draws no ring when it takes the focus on open or from a click; a
  // Tab into it does (the key comes up on the field it moved to). WebKitGTK
  // names Shift+Tab's key "Unidentified"; its code is still "Tab".
  const [keyboardFocus, setKeyboardFocus] = useState(false);
  const needle = needleOf(query);
  const results = useMemo(() => searchCompany(data, query), [data, query]);
  const employees = data.employees;

  return (
    <div className="search-page">
      <div className="row search-bar">
        <SvgIcon name="search" size={18} />
        <input
          autoFocus
          aria-label="Search"
          placeholder="Search tasks, chats, projects, people, skills… (e.g. COM-10)"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyUp={(e) => {
            if (e.key === "Tab" || e.code === "Tab") setKeyboardFocus(true);
          }}
          onBlur={() => setKeyboardFocus(false)}
          className={keyboardFocus ? "search-field keyboard-focus" : "search-field"}
        />
        {query !== "" && (
          <>
            <span className="muted nowrap">
              {results.total} result{results.total === 1 ? "" : "s"}
            </span>
            <button
              type="button"
              aria-label="Clear search"
              className="bare"
              onClick={() => setQuery("")}
            >
              <SvgIcon name="close" size={14} />
            </button>
          </>
        )}
      </div>

      {needle === "" ? (
        <div className="empty search-empty">
          <SvgIcon name="search" size={40} />
          <h3 className="m-0">Search everything</h3>
          <div className="muted">
            Find a task by its key (COM-10), or any word across task descriptions, comments, chat conversations, projects, skills, and
            people.
          </div>
        </div>
      ) : results.total === 0 ? (
        <div className="empty">No matches for “{query}”.</div>
      ) : (
        <div className="search-results">
          {results.tasks.length > 0 && (
            <Group title={`Tasks (${results.tasks.length})`}>
              {results.tasks.map(({ task, reason, exact }) => {
                const assignee = task.assigneeID ? employees.find((e) => e.id === task.assigneeID) : undefined;
                return (
                  <div
                    key={task.id}
                    className={exact ? "emp-row search-hit exact" : "emp-row search-hit"}
                    role="button"
                    tabIndex={0}
                    onClick={() => openTask(task.id)}
                  >
                    <span className="search-key">
                      {taskKeyOf(task, data.projects)}
                    </span>
                    <span className="state-dot" style={{ background: taskStateColors[task.status] }} />
                    <div className="grow">
                      <div className="search-title one-line">{task.title}</div>
                      <div className="muted fs-11 one-line">
                        {reason}
                      </div>
                    </div>
                    {exact && (
                      <span className="chip accent">
                        exact match
                      </span>
                    )}
                    {assignee && <EmployeeAvatar e={assignee} size={20} />}
                  </div>
                );
              })}
            </Group>
          )}
          {results.chats.length > 0 && (
            <Group title={`Chat messages (${results.chats.length})`}>
              {results.chats.map(({ employee, message }) => (
                <div
                  key={`${employee.id}/${message.id}`}
                  className="emp-row clickable"
                  role="button"
                  tabIndex={0}
                  onClick={() => openEmployee(employee.id)}
                >
                  <EmployeeAvatar e={employee} size={24} />
                  <div className="grow">
                    <div className="muted fs-12 semibold">
                      {message.role === "user" ? `You → ${employee.name}` : employee.name}{" "}
                      <span className="plain-weight">· {localDate(message.date)}</span>
                    </div>
                    <div className="muted search-excerpt">
                      …{searchExcerpt(message.text, needle)}…
                    </div>
                  </div>
                </div>
              ))}
            </Group>
          )}
          {results.projects.length > 0 && (
            <Group title={`Projects (${results.projects.length})`}>
              {results.projects.map((p) => (
                <div key={p.id} className="emp-row items-center">
                  <SvgIcon name="projects" size={15} />
                  <b>{p.name}</b>
                  <span className="muted mono fs-11">
                    {p.code}
                  </span>
                  <span className="muted search-aside one-line">
                    {p.goal}
                  </span>
                </div>
              ))}
            </Group>
          )}
          {results.people.length > 0 && (
            <Group title={`People (${results.people.length})`}>
              {results.people.map((e) => (
                <div
                  key={e.id}
                  className="emp-row search-hit"
                  role="button"
                  tabIndex={0}
                  onClick={() => openEmployee(e.id)}
                >
                  <EmployeeAvatar e={e} size={26} />
                  <b>{e.name}</b>
                  <span className="muted">{e.title}</span>
                </div>
              ))}
            </Group>
          )}
          {results.skills.length > 0 && (
            <Group title={`Skills (${results.skills.length})`}>
              {results.skills.map((s) => (
                <div key={s.id} className="emp-row items-center">
                  <SvgIcon name="skills" size={15} />
                  <div className="grow">
                    <div className="search-title">{s.name}</div>
                    <div className="muted fs-11">
                      {s.summary}
                    </div>
                  </div>
                  <span className="muted fs-11">
                    {employees.find((e) => e.id === s.employeeID)?.name ?? ""}
                  </span>
                </div>
              ))}
            </Group>
          )}
        </div>
      )}
    </div>
  );
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="search-group">
      <h3>{title}</h3>
      {children}
    </div>
  );
}
