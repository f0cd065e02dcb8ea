// The company at a glance: key figures, the team with its work, recent activity.
import { useMemo, useState } from "react";

import { monthKeyOf } from "../../store/model";
import type { ActivityEntry, EmployeeRecord } from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";
import { SvgIcon } from "../shell/SvgIcon";
import { companyFigures, monthSpendOf, monthTokensOf, passPercent, taskWork, tasksInScope, type EmployeeWork } from "./dashboardFigures";
import { dollars } from "../../store/money";
import { grouped, localTime, shortTokens } from "../controls/format";
import { ProjectFilter } from "../controls/controls";
import { StatCard } from "../controls/StatCard";
import { useWindowStore } from "../shell/window";
import "../controls/work.css";
import "./dashboard.css";

export interface DashboardPageProps {
  openEmployee: (employeeId: string) => void;
}

const RECENT_ACTIVITY = 14;

export function DashboardPage({ openEmployee }: DashboardPageProps) {
  const employees = useWindowStore((s) => s.data.employees);
  const tasks = useWindowStore((s) => s.data.tasks);
  const projects = useWindowStore((s) => s.data.projects);
  const activity = useWindowStore((s) => s.data.activity);
  const busy = useWindowStore((s) => s.busy);
  const [projectFilter, setProjectFilter] = useState("all");

  const month = monthKeyOf(new Date());
  const scoped = useMemo(() => tasksInScope(tasks, projectFilter), [tasks, projectFilter]);
  const work = useMemo(() => taskWork(scoped), [scoped]);
  const figures = useMemo(() => companyFigures(employees, work, month), [employees, work, month]);
  const workOf = work.workOf;
  const rate = passPercent(figures.passRate);

  return (
    <div className="page">
      <div className="row dashboard-head">
        <h2 className="m-0">Company Overview</h2>
        <ProjectFilter projects={projects} className="dashboard-project-filter" value={projectFilter} onChange={setProjectFilter} />
      </div>

      <div className="cards">
        <StatCard icon="employees" tint="#007aff" value={String(figures.employees)} label="Employees" />
        <StatCard icon="cpu" tint="#34c759" value={String(figures.active)} label="Active now" />
        <StatCard icon="doc" tint="#ff9500" value={dollars(figures.spend)} label="Spend this month" />
        <StatCard icon="activity" tint="#af52de" value={shortTokens(figures.tokens)} label="Tokens this month" />
        <StatCard icon="tasks" tint="#5856d6" value={String(figures.openTasks)} label="Open tasks" />
        <StatCard icon="check" tint="#30b0c7" value={rate === null ? "—" : `${rate}%`} label="Review pass rate" />
      </div>

      {projectFilter !== "all" && (
        <div className="muted fs-12 dashboard-filter-note">
          Task KPIs and team stats are filtered to the selected project. Spend and tokens are company-wide (usage is tracked per
          employee, not per project).
        </div>
      )}

      {employees.length === 0 ? (
        <div className="empty gap-8 dashboard-empty">
          <SvgIcon name="employees" size={40} />
          <h3 className="m-0">No employees yet</h3>
          <div className="muted">
            Go to Employees and hire your first AI agent. Each employee gets its own LLM, skill library, workspace, and budget.
          </div>
        </div>
      ) : (
        <div className="dashboard-columns">
          <div>
            <h3>Team</h3>
            {employees.map((e) => (
              <TeamRow key={e.id} e={e} work={workOf(e.id)} month={month} busy={!!busy[e.id]} onOpen={() => openEmployee(e.id)} />
            ))}
          </div>
          <div>
            <h3>Recent activity</h3>
            <RecentActivity entries={activity} />
          </div>
        </div>
      )}
    </div>
  );
}

interface TeamRowProps {
  e: EmployeeRecord;
  work: EmployeeWork;
  month: string;
  busy: boolean;
  onOpen: () => void;
}

function TeamRow({ e, work, month, busy, onOpen }: TeamRowProps) {
  const pass = passPercent(work.passRate);
  const budget = typeof e.monthlyBudget === "number" ? e.monthlyBudget : 0;
  return (
    <button
      type="button"
      className="section work-team-row dashboard-team-row mb-8"
      onClick={onOpen}
    >
      <EmployeeAvatar e={e} size={30} />
      <div className="grow">
        <div>
          <b>{e.name}</b> <span className="muted">— {e.title}</span>
        </div>
        <div className="dashboard-team-work gap-8">
          <span className="dashboard-work-open">◌ {work.open} open</span>
          <span className="dashboard-work-done">✓ {work.done} done</span>
          {pass !== null && (
            <span
              className="dashboard-work-pass"
              title={`Of tasks leaving Review: ${work.passRate.passed} → Done, ${work.passRate.returned} → In Progress`}
            >
              ◈ {pass}% review pass
            </span>
          )}
          {busy && <span className="muted">⚙️</span>}
        </div>
      </div>
      <div className="dashboard-team-usage">
        <span className="modelbadge">
          <SvgIcon name="cpu" size={11} />
          {e.provider} · {e.modelID}
        </span>
        <div className="muted fs-11">
          {dollars(monthSpendOf(e, month))}
          {budget > 0 ? ` / ${dollars(budget)}` : ""} · {grouped(monthTokensOf(e, month))} tok
        </div>
      </div>
    </button>
  );
}

function RecentActivity({ entries }: { entries: readonly ActivityEntry[] }) {
  if (entries.length === 0) return <div className="muted">Nothing yet — hire someone and give them work.</div>;
  return (
    <div>
      {entries.slice(0, RECENT_ACTIVITY).map((a) => (
        <div key={a.id} className="dashboard-activity-row gap-8">
          <span className="flex-1 dashboard-activity-text">{a.text}</span>
          <span className="muted fs-11 nowrap">
            {localTime(a.date)}
          </span>
        </div>
      ))}
    </div>
  );
}
