// Small lookups over the company store that the agent runtime repeats.
import type { CompanyData, EmployeeRecord, TaskRecord } from "../store/model";

export { taskKeyOf, findTask } from "../store/model";

export function findTaskById(data: CompanyData, taskId: string | null | undefined): TaskRecord | undefined {
  return taskId ? data.tasks.find((t) => t.id === taskId) : undefined;
}

export function findEmployee(data: CompanyData, employeeId: string | null | undefined): EmployeeRecord | undefined {
  return employeeId ? data.employees.find((e) => e.id === employeeId) : undefined;
}

/** The employee whose name equals the reference ignoring case; no partial match. */
export function employeeByName(data: CompanyData, name: string): EmployeeRecord | undefined {
  const wanted = name.toLowerCase();
  return data.employees.find((e) => e.name.toLowerCase() === wanted);
}

export { isStillCompany } from "../store/binding";
