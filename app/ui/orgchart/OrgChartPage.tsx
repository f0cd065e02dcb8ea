// The company as departments of manager-and-report trees.
import { useMemo } from "react";

import type { EmployeeRecord } from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";
import { orgChart } from "./orgChart";
import { useWindowStore } from "../shell/window";
import "../controls/work.css";

export interface OrgChartPageProps {
  openEmployee: (employeeId: string) => void;
}

const connector = (height: number) => <div style={{ width: 2, height, background: "var(--border-strong)" }} />;

export function OrgChartPage({ openEmployee }: OrgChartPageProps) {
  const employees = useWindowStore((s) => s.data.employees);
  const companyName = useWindowStore((s) => s.data.settings.companyName);
  const chart = useMemo(() => orgChart(employees), [employees]);

  return (
    <div className="page" style={{ maxWidth: "none" }}>
      <h2>Org Chart</h2>
      {chart.departments.length === 0 ? (
        <div className="muted">No employees yet.</div>
      ) : (
        <div style={{ display: "flex", flexDirection: "column", alignItems: "center" }}>
          <div
            className="row"
            style={{ gap: 8, padding: "10px 20px", background: "var(--accent)", color: "#fff", borderRadius: 12, fontWeight: 700, boxShadow: "var(--shadow)" }}
          >
            <span style={{ fontSize: 16 }}>👑</span> {companyName}
          </div>
          {connector(20)}
          <div style={{ display: "flex", flexWrap: "wrap", justifyContent: "center", alignItems: "flex-start", gap: 18 }}>
            {chart.departments.map((dept) => (
              <div
                key={dept}
                data-department={dept}
                style={{ border: "1px solid var(--border-strong)", borderRadius: 14, padding: 14, background: "var(--panel-2)" }}
              >
                <div
                  style={{
                    fontSize: 11,
                    fontWeight: 700,
                    color: "var(--text-dim)",
                    textTransform: "uppercase",
                    letterSpacing: 0.4,
                    textAlign: "center",
                    marginBottom: 12,
                  }}
                >
                  {dept}
                </div>
                <div style={{ display: "flex", justifyContent: "center", alignItems: "flex-start", gap: 14 }}>
                  {chart.roots(dept).map((e) => (
                    <OrgNode key={e.id} e={e} dept={dept} childrenOf={chart.childrenOf} openEmployee={openEmployee} />
                  ))}
                </div>
              </div>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

export interface OrgNodeProps {
  e: EmployeeRecord;
  dept: string;
  childrenOf: (e: EmployeeRecord, dept: string) => EmployeeRecord[];
  openEmployee: (employeeId: string) => void;
  /** Employees already drawn above this one: a broken chain of managers never loops. */
  ancestors?: ReadonlySet<string>;
}

export function OrgNode({ e, dept, childrenOf, openEmployee, ancestors }: OrgNodeProps) {
  const above = new Set(ancestors);
  above.add(e.id);
  const reports = childrenOf(e, dept).filter((r) => !above.has(r.id));
  return (
    <div style={{ display: "flex", flexDirection: "column", alignItems: "center" }}>
      <button
        type="button"
        data-employee-id={e.id}
        onClick={() => openEmployee(e.id)}
        style={{
          background: "var(--panel)",
          borderRadius: 12,
          padding: 10,
          minWidth: 140,
          textAlign: "center",
          boxShadow: "var(--shadow)",
          border: "0.5px solid var(--border)",
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
        }}
      >
        <div style={{ marginBottom: 6 }}>
          <EmployeeAvatar e={e} size={34} />
        </div>
        <div className="semibold">{e.name}</div>
        <div className="muted fs-12">
          {e.title}
        </div>
      </button>
      {reports.length > 0 && (
        <>
          {connector(14)}
          <div style={{ display: "flex", justifyContent: "center", alignItems: "flex-start", gap: 12 }}>
            {reports.map((r) => (
              <OrgNode key={r.id} e={r} dept={dept} childrenOf={childrenOf} openEmployee={openEmployee} ancestors={above} />
            ))}
          </div>
        </>
      )}
    </div>
  );
}
