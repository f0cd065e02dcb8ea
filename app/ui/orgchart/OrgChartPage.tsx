// The company as departments of manager-and-report trees.
import { useMemo } from "react";

import type { EmployeeRecord } from "../../store/model";
import { EmployeeAvatar } from "../shell/EmployeeAvatar";
import { orgChart } from "./orgChart";
import { useWindowStore } from "../shell/window";
import "../controls/work.css";
import "./orgchart.css";

export interface OrgChartPageProps {
  openEmployee: (employeeId: string) => void;
}

const connector = (below: "departments" | "reports") => <div className={`orgchart-connector to-${below}`} />;

export function OrgChartPage({ openEmployee }: OrgChartPageProps) {
  const employees = useWindowStore((s) => s.data.employees);
  const companyName = useWindowStore((s) => s.data.settings.companyName);
  const chart = useMemo(() => orgChart(employees), [employees]);

  return (
    <div className="page orgchart-page">
      <h2>Org Chart</h2>
      {chart.departments.length === 0 ? (
        <div className="muted">No employees yet.</div>
      ) : (
        <div className="orgchart-tree">
          <div className="row gap-8 orgchart-company">
            <span className="orgchart-crown">👑</span> {companyName}
          </div>
          {connector("departments")}
          <div className="orgchart-departments">
            {chart.departments.map((dept) => (
              <div key={dept} data-department={dept} className="orgchart-department">
                <div className="orgchart-department-name">{dept}</div>
                <div className="orgchart-roots">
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
    <div className="orgchart-subtree">
      <button type="button" className="orgchart-node" data-employee-id={e.id} onClick={() => openEmployee(e.id)}>
        <div className="orgchart-node-avatar">
          <EmployeeAvatar e={e} size={34} />
        </div>
        <div className="semibold">{e.name}</div>
        <div className="muted fs-12">
          {e.title}
        </div>
      </button>
      {reports.length > 0 && (
        <>
          {connector("reports")}
          <div className="orgchart-reports">
            {reports.map((r) => (
              <OrgNode key={r.id} e={r} dept={dept} childrenOf={childrenOf} openEmployee={openEmployee} ancestors={above} />
            ))}
          </div>
        </>
      )}
    </div>
  );
}
