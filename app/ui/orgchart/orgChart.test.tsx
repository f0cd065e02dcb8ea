// @vitest-environment jsdom
import { cleanup, fireEvent, screen } from "@testing-library/react";

import type { EmployeeRecord } from "../../store/model";
import { orgChart } from "./orgChart";
import { OrgChartPage } from "./OrgChartPage";
import { employee, screenKit } from "../testing/screenKit";

afterEach(cleanup);

/** Each department's trees as "Name(report, report(...))". */
function drawn(employees: EmployeeRecord[]): Record<string, string[]> {
  const chart = orgChart(employees);
  const tree = (e: EmployeeRecord, dept: string): string => {
    const kids = chart.childrenOf(e, dept).map((k) => tree(k, dept));
    return kids.length ? `${e.name}(${kids.join(", ")})` : e.name;
  };
  return Object.fromEntries(chart.departments.map((d) => [d, chart.roots(d).map((r) => tree(r, d))]));
}

describe("orgChart", () => {
  it("draws departments in first-seen order with trees of reports", () => {
    const boss = employee("Boss", { department: "Sales" });
    const rep = employee("Rep", { department: "Sales", managerID: boss.id });
    const mkt = employee("Mkt", { department: "Marketing", managerID: boss.id });
    const gen = employee("Gen", { department: "" });
    const orphan = employee("Orphan", { department: "Sales", managerID: "emp-removed" });
    expect(drawn([boss, gen, rep, mkt, orphan])).toEqual({
      Sales: ["Boss(Rep)", "Orphan"],
      General: ["Gen"],
      Marketing: ["Mkt"],
    });
  });

  it("leaves out the terminated, and a cycle within a department draws nothing, without looping", () => {
    const a = employee("A", { department: "Ops", managerID: "emp-b" });
    const b = employee("B", { department: "Ops", managerID: "emp-a" });
    const self = employee("Self", { department: "Ops", managerID: "emp-self" });
    const gone = employee("Gone", { status: "terminated" });
    expect(drawn([a, b, self, gone])).toEqual({ Ops: [] });
    expect(drawn([gone])).toEqual({});
  });

  it("lets the reports of a terminated manager head their department's trees", () => {
    const lead = employee("Lead", { department: "Ops", status: "terminated" });
    const worker = employee("Worker", { department: "Ops", managerID: lead.id });
    const helper = employee("Helper", { department: "Ops", managerID: worker.id });
    expect(drawn([lead, worker, helper])).toEqual({ Ops: ["Worker(Helper)"] });
  });
});

describe("OrgChartPage", () => {
  it("shows the company, department boxes, and opens an employee", async () => {
    const { kit, open } = await screenKit();
    try {
      const boss = employee("Boss", { department: "" });
      const w = open({ employees: [boss, employee("Rep", { managerID: boss.id, department: "General" })] });
      w.store.getState().updateSettings({ companyName: "Acme" });
      const opened: string[] = [];
      w.show(<OrgChartPage openEmployee={(id) => opened.push(id)} />);
      expect(screen.getByText("Acme")).toBeTruthy();
      expect(document.querySelectorAll("[data-department]").length).toBe(1);
      expect(document.querySelector("[data-department] div")!.className).toBe("orgchart-department-name");
      fireEvent.click(screen.getByText("Rep"));
      expect(opened).toEqual(["emp-rep"]);
    } finally {
      await kit.dispose();
    }
  });

  it("says so without employees to show", async () => {
    const { kit, open } = await screenKit();
    try {
      open({ employees: [employee("Gone", { status: "terminated" })] }).show(<OrgChartPage openEmployee={() => undefined} />);
      expect(screen.getByText("No employees yet.")).toBeTruthy();
    } finally {
      await kit.dispose();
    }
  });
});
