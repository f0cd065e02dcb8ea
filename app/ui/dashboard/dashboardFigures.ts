// The dashboard's figures: review pass rates, the month's spend and tokens,
// and which tasks a project filter keeps.
import type { EmployeeRecord, MonthKey, TaskRecord } from "../../store/model";

export interface ReviewPassRate {
  passed: number;
  returned: number;
  total: number;
}

/** Adds the task's exits from review to `rate`: to Done as passed, back to In Progress as returned. */
function countReviewExits(t: TaskRecord, rate: ReviewPassRate): void {
  for (const h of t.history ?? []) {
    if (h.fromStatus !== "review") continue;
    if (h.toStatus === "done") rate.passed++;
    else if (h.toStatus === "inProgress") rate.returned++;
  }
  rate.total = rate.passed + rate.returned;
}

/** Every exit from review counts: to Done as passed, back to In Progress as returned. */
export function reviewPassRate(tasks: readonly TaskRecord[]): ReviewPassRate {
  const rate = { passed: 0, returned: 0, total: 0 };
  for (const t of tasks) countReviewExits(t, rate);
  return rate;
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

export interface EmployeeWork {
  open: number;
  done: number;
  passRate: ReviewPassRate;
}

const NO_WORK: EmployeeWork = { open: 0, done: 0, passRate: { passed: 0, returned: 0, total: 0 } };

/** What the tasks in scope add up to, for the company and per employee. */
export interface TaskWork {
  openTasks: number;
  passRate: ReviewPassRate;
  workOf: (employeeId: string) => EmployeeWork;
}

/** The figures of the tasks in one pass over them: a large company's dashboard shows as it opens. */
export function taskWork(scoped: readonly TaskRecord[]): TaskWork {
  let openTasks = 0;
  const passRate: ReviewPassRate = { passed: 0, returned: 0, total: 0 };
  const work = new Map<string, EmployeeWork>();
  const taskRate: ReviewPassRate = { passed: 0, returned: 0, total: 0 };
  for (const t of scoped) {
    const done = t.status === "done";
    if (!done) openTasks++;
    taskRate.passed = taskRate.returned = 0;
    countReviewExits(t, taskRate);
    passRate.passed += taskRate.passed;
    passRate.returned += taskRate.returned;
    if (!t.assigneeID) continue;
    let own = work.get(t.assigneeID);
    if (!own) {
      own = { open: 0, done: 0, passRate: { passed: 0, returned: 0, total: 0 } };
      work.set(t.assigneeID, own);
    }
    if (done) own.done++;
    else own.open++;
    own.passRate.passed += taskRate.passed;
    own.passRate.returned += taskRate.returned;
    own.passRate.total = own.passRate.passed + own.passRate.returned;
  }
  passRate.total = passRate.passed + passRate.returned;
  return { openTasks, passRate, workOf: (employeeId) => work.get(employeeId) ?? NO_WORK };
}

export interface CompanyFigures {
  employees: number;
  active: number;
  spend: number;
  tokens: number;
  openTasks: number;
  passRate: ReviewPassRate;
}

export function companyFigures(employees: readonly EmployeeRecord[], tasks: TaskWork, month: MonthKey): CompanyFigures {
  let active = 0;
  let spend = 0;
  let tokens = 0;
  for (const e of employees) {
    if (e.status === "active") active++;
    spend += monthSpendOf(e, month);
    tokens += monthTokensOf(e, month);
  }
  return { employees: employees.length, active, spend, tokens, openTasks: tasks.openTasks, passRate: tasks.passRate };
}
