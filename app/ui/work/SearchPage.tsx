// One box that searches the whole company as the owner types.
import { useMemo, useState, type ReactNode } from "react";

import { taskKeyOf, taskStateColors } from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";
import { SvgIcon } from "../shell/SvgIcon";
import { localDate, MONO } from "./format";
import { searchCompany, searchExcerpt, needleOf } from "./search";
import { useWindowStore } from "./storeAccess";
import "./work.css";

export interface SearchPageProps {
  openTask: (taskId: string) => void;
  openEmployee: (employeeId: string) => void;
}

const oneLine = { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" } as const;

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
    <div style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      <div className="row" style={{ padding: 16, borderBottom: "0.5px solid var(--border)" }}>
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
          style={{
            fontSize: 16,
            border: "none",
            boxShadow: "none",
            background: "transparent",
            outline: keyboardFocus ? "2px solid var(--accent)" : "none",
          }}
        />
        {query !== "" && (
          <>
            <span className="muted" style={{ whiteSpace: "nowrap" }}>
              {results.total} result{results.total === 1 ? "" : "s"}
            </span>
            <button
              type="button"
              aria-label="Clear search"
              style={{ border: "none", boxShadow: "none", background: "transparent" }}
              onClick={() => setQuery("")}
            >
              <SvgIcon name="close" size={14} />
            </button>
          </>
        )}
      </div>

      {needle === "" ? (
        <div className="empty" style={{ flexDirection: "column", gap: 8 }}>
          <SvgIcon name="search" size={40} />
          <h3 style={{ margin: 0 }}>Search everything</h3>
          <div className="muted">
            Find a task by its key (COM-10), or any word across task descriptions, comments, chat conversations, projects, skills, and
            people.
          </div>
        </div>
      ) : results.total === 0 ? (
        <div className="empty">No matches for “{query}”.</div>
      ) : (
        <div style={{ flex: 1, overflowY: "auto", padding: 16 }}>
          {results.tasks.length > 0 && (
            <Group title={`Tasks (${results.tasks.length})`}>
              {results.tasks.map(({ task, reason, exact }) => {
                const assignee = task.assigneeID ? employees.find((e) => e.id === task.assigneeID) : undefined;
                return (
                  <div
                    key={task.id}
                    className="emp-row"
                    role="button"
                    tabIndex={0}
                    style={{ alignItems: "center", cursor: "pointer", ...(exact ? { background: "var(--accent-soft)" } : {}) }}
                    onClick={() => openTask(task.id)}
                  >
                    <span
                      style={{
                        fontFamily: MONO,
                        fontSize: 11.5,
                        width: 70,
                        flexShrink: 0,
                        fontWeight: exact ? 700 : 400,
                        color: exact ? "var(--accent)" : "var(--text-dim)",
                      }}
                    >
                      {taskKeyOf(task, data.projects)}
                    </span>
                    <span style={{ width: 8, height: 8, borderRadius: "50%", flexShrink: 0, background: taskStateColors[task.status] }} />
                    <div style={{ flex: 1, minWidth: 0 }}>
                      <div style={{ fontWeight: 500, ...oneLine }}>{task.title}</div>
                      <div className="muted" style={{ fontSize: 11, ...oneLine }}>
                        {reason}
                      </div>
                    </div>
                    {exact && (
                      <span className="chip" style={{ color: "var(--accent)", background: "var(--accent-soft)" }}>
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
                  className="emp-row"
                  role="button"
                  tabIndex={0}
                  style={{ cursor: "pointer" }}
                  onClick={() => openEmployee(employee.id)}
                >
                  <EmployeeAvatar e={employee} size={24} />
                  <div style={{ flex: 1, minWidth: 0 }}>
                    <div className="muted" style={{ fontSize: 12, fontWeight: 600 }}>
                      {message.role === "user" ? `You → ${employee.name}` : employee.name}{" "}
                      <span style={{ fontWeight: 400 }}>· {localDate(message.date)}</span>
                    </div>
                    <div className="muted" style={{ fontSize: 12.5 }}>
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
                <div key={p.id} className="emp-row" style={{ alignItems: "center" }}>
                  <SvgIcon name="projects" size={15} />
                  <b>{p.name}</b>
                  <span className="muted" style={{ fontFamily: MONO, fontSize: 11 }}>
                    {p.code}
                  </span>
                  <span className="muted" style={{ flex: 1, textAlign: "right", ...oneLine }}>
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
                  className="emp-row"
                  role="button"
                  tabIndex={0}
                  style={{ alignItems: "center", cursor: "pointer" }}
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
                <div key={s.id} className="emp-row" style={{ alignItems: "center" }}>
                  <SvgIcon name="skills" size={15} />
                  <div style={{ flex: 1, minWidth: 0 }}>
                    <div style={{ fontWeight: 500 }}>{s.name}</div>
                    <div className="muted" style={{ fontSize: 11 }}>
                      {s.summary}
                    </div>
                  </div>
                  <span className="muted" style={{ fontSize: 11 }}>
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
    <div style={{ marginBottom: 18 }}>
      <h3>{title}</h3>
      {children}
    </div>
  );
}
