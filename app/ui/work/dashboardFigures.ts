// The dashboard's figures: review pass rates, the month's spend and tokens,
// and which tasks a project filter keeps.
import type { EmployeeRecord, MonthKey, TaskRecord } from "../../store/model";

export interface ReviewPassRate {
  passed: number;
  returned: number;
  total: number;
}

/** Every exit from review counts: to Done as passed, back to In Progress as returned. */
export function reviewPassRate(tasks: readonly TaskRecord[]): ReviewPassRate {
  let passed = 0;
  let returned = 0;
  for (const t of tasks) {
    for (const h of t.history ?? []) {
      if (h.fromStatus !== "review") continue;
      if (h.toStatus === "done") passed++;
      else if (h.toStatus === "inProgress") returned++;
    }
  }
  return { passed, returned, total: passed + returned };
}

/** The pass rate as a whole percentage, or null when nothing left review. */
export function passPercent(rate: ReviewPassRate): number | null {
  return rate.total > 0 ? Math.round((rate.passed / rate.total) * 100) : null;
}

/** "all" keeps every task, a project id the tasks of that project. */
export function tasksInScope(tasks: readonly TaskRecord[], projectFilter: string): readonly TaskRecord[] {
  return projectFilter === "all" ? tasks : tasks.filter((t) => t.projectID === projectFilter);
}

function finite(n: unknown): number {
  return typeof n === "number" && Number.isFinite(n) ? n : 0;
}

export function monthSpendOf(e: EmployeeRecord, month: MonthKey): number {
  return finite(e.monthlySpend?.[month]);
}

export function monthTokensOf(e: EmployeeRecord, month: MonthKey): number {
  return finite(e.monthlyTokens?.[month]);
}

export interface CompanyFigures {
  employees: number;
  active: number;
  spend: number;
  tokens: number;
  openTasks: number;
  passRate: ReviewPassRate;
}

export function companyFigures(employees: readonly EmployeeRecord[], scoped: readonly TaskRecord[], month: MonthKey): CompanyFigures {
  let active = 0;
  let spend = 0;
  let tokens = 0;
  for (const e of employees) {
    if (e.status === "active") active++;
    spend += monthSpendOf(e, month);
    tokens += monthTokensOf(e, month);
  }
  return {
    employees: employees.length,
    active,
    spend,
    tokens,
    openTasks: scoped.filter((t) => t.status !== "done").length,
    passRate: reviewPassRate(scoped),
  };
}

export interface EmployeeWork {
  open: number;
  done: number;
  passRate: ReviewPassRate;
}

export function employeeWork(employeeId: string, scoped: readonly TaskRecord[]): EmployeeWork {
  const own = scoped.filter((t) => t.assigneeID === employeeId);
  let done = 0;
  for (const t of own) if (t.status === "done") done++;
  return { open: own.length - done, done, passRate: reviewPassRate(own) };
}

const NO_WORK: EmployeeWork = { open: 0, done: 0, passRate: { passed: 0, returned: 0, total: 0 } };

/** Every employee's work in one pass over the tasks (the dashboard's team list). */
export function teamWork(scoped: readonly TaskRecord[]): (employeeId: string) => EmployeeWork {
  const own = new Map<string, TaskRecord[]>();
  for (const t of scoped) {
    if (!t.assigneeID) continue;
    const list = own.get(t.assigneeID);
    if (list) list.push(t);
    else own.set(t.assigneeID, [t]);
  }
  const work = new Map<string, EmployeeWork>();
  for (const [id, tasks] of own) work.set(id, employeeWork(id, tasks));
  return (employeeId) => work.get(employeeId) ?? NO_WORK;
}
