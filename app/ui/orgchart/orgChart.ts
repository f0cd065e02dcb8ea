// The org chart's departments and trees of managers and reports.
import type { EmployeeRecord } from "../../store/model";

export const DEFAULT_DEPARTMENT = "General";

export function departmentOf(e: EmployeeRecord): string {
  return e.department ? e.department : DEFAULT_DEPARTMENT;
}

export interface OrgChart {
  departments: string[];
  /** The employees heading a tree in the department's box. */
  roots(dept: string): EmployeeRecord[];
  /** The employee's reports drawn under it in the department's box. */
  childrenOf(e: EmployeeRecord, dept: string): EmployeeRecord[];
}

/**
 * Departments of the shown (not terminated) employees in first-seen order.
 * A report in another department than its manager heads a tree in its own
 * department. A terminated manager is not drawn, so its reports head their
 * department's trees instead of disappearing with it.
 */
export function orgChart(employees: readonly EmployeeRecord[]): OrgChart {
  const shown = employees.filter((e) => e.status !== "terminated");
  const byId = new Map(shown.map((e) => [e.id, e]));
  const departments: string[] = [];
  for (const e of shown) {
    const d = departmentOf(e);
    if (!departments.includes(d)) departments.push(d);
  }
  return {
    departments,
    roots(dept) {
      return shown.filter((e) => {
        if (departmentOf(e) !== dept) return false;
        const manager = e.managerID ? byId.get(e.managerID) : undefined;
        return !manager || departmentOf(manager) !== dept;
      });
    },
    childrenOf(manager, dept) {
      return shown.filter((e) => e.managerID === manager.id && departmentOf(e) === dept && e.id !== manager.id);
    },
  };
}
