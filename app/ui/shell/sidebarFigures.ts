// The figures of the sidebar's footer.
import type { EmployeeRecord, MonthKey } from "../../store/model";
import { dollars } from "../../store/money";

export function activeEmployeeCount(employees: readonly EmployeeRecord[]): number {
  let n = 0;
  for (const e of employees) if (e.status === "active") n++;
  return n;
}

/** The month's spend of every employee, whatever its status; a missing month counts 0. */
export function monthSpend(employees: readonly EmployeeRecord[], month: MonthKey): number {
  let total = 0;
  for (const e of employees) {
    const spend = e.monthlySpend?.[month];
    if (typeof spend === "number" && Number.isFinite(spend)) total += spend;
  }
  return total;
}

export const activeEmployeesText = (n: number): string => `${n} active employees`;
export const spendText = (usd: number): string => `Spend this month: ${dollars(usd)}`;
