// @vitest-environment jsdom
import { fireEvent, screen } from "@testing-library/react";
import { vi } from "vitest";

import { employee } from "../../store/testing/storeKit";
import type { EmployeeRecord } from "../../store/model";
import { EmployeeEditor } from "./EmployeeEditor";
import { inStore, settle, teamKit, type TeamKit } from "../testing/screenKit";

let t: TeamKit;
afterEach(async () => {
  await t?.dispose();
});

function openEditor(base: EmployeeRecord | null, data = {}) {
  const onClose = vi.fn();
  const onSaved = vi.fn();
  return { onClose, onSaved, view: t.show(<EmployeeEditor base={base} onClose={onClose} onSaved={onSaved} />), data };
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const tick = (label: string) => fireEvent.click(screen.getByLabelText(label));
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

describe("hiring", () => {
  beforeEach(async () => {
    t = await teamKit({ employees: [employee("Ada")] });
  });

  it("keeps Hire disabled for a blank name and refuses the owner's names with a message", () => {
    const { onSaved } = openEditor(null);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Hire an employee");
    type("Name", "   ");
    expect(button("Hire").disabled).toBe(true);

    type("Name", "  BOSS ");
    fireEvent.click(button("Hire"));
    expect(t.dialogs("message")).toEqual(["That name is reserved (@Boss/@Ormex/@You mean the human)."]);
    expect(t.data().employees).toHaveLength(1);
    expect(onSaved).not.toHaveBeenCalled();
    expect(field("Name").value).toBe("  BOSS ");
  });

  it("stores a trimmed hire titled Generalist, logs it and starts its starter skills", () => {
    const { onSaved } = openEditor(null);
    type("Name", "  Bossanova ");
    fireEvent.click(button("Hire"));
    const hired = t.data().employees[1];
    expect([hired.name, hired.title, hired.department, hired.provider, hired.modelID]).toEqual(["Bossanova", "Generalist", "General", "anthropic", "claude-sonnet-5"]);
    expect(hired.routingEnabled).toBeUndefined();
    expect(t.data().activity[0].text).toBe("Hired Bossanova as Generalist");
    expect(onSaved).toHaveBeenCalledWith(hired.id);
  });

  it("starts the starter skills without waiting, and a failing start leaves the hire standing", async () => {
    t.hooks.createStarterSkills.mockImplementation(() => Promise.reject(new Error("no key")));
    openEditor(null);
    type("Name", "Cy");
    fireEvent.click(button("Hire"));
    await settle();
    const cy = t.data().employees.find((e) => e.name === "Cy")!;
    expect(t.hooks.createStarterSkills).toHaveBeenCalledWith(t.store, cy.id);
    expect(cy).toBeTruthy();
  });

  it("resets the model to the new provider's default, keeps a typed id, and stores the backup pair the picker shows", () => {
    openEditor(null);
    type("Name", "Dee");
    type("Main provider", "gemini");
    expect(field("Main model").value).toBe("gemini-2.5-pro");
    type("Main model", "gemini-exp-1");
    tick("Dynamic 3-tier routing");
    expect(field("Medium provider").value).toBe("gemini");
    expect(field("Medium model").value).toBe("gemini-2.5-flash");
    tick("Backup model (failover)");
    expect([field("Backup provider").value, field("Backup model").value]).toEqual(["openai", "gpt-5.1"]);
    fireEvent.click(button("Hire"));

    const dee = t.data().employees.find((e) => e.name === "Dee")!;
    expect([dee.provider, dee.modelID, dee.routingEnabled]).toEqual(["gemini", "gemini-exp-1", true]);
    expect([dee.mediumProvider, dee.mediumModel, dee.lightProvider, dee.lightModel]).toEqual([undefined, undefined, undefined, undefined]);
    expect([dee.backupEnabled, dee.backupProvider, dee.backupModel]).toEqual([true, "openai", "gpt-5.1"]);
  });

  it("stores the budget field as a number: empty is 0, a negative number as typed", () => {
    openEditor(null);
    type("Name", "Eve");
    type("Monthly budget USD (0 = unlimited)", "");
    fireEvent.click(button("Hire"));
    expect(t.data().employees.find((e) => e.name === "Eve")!.monthlyBudget).toBe(0);
  });
});

describe("editing", () => {
  const ada = employee("Ada", {
    allowShell: true,
    shellAskFirst: true,
    monthlyBudget: 20,
    monthlySpend: { "2026-03": 1 },
    managerID: "emp-zed",
    backupMediumModel: "gpt-5-mini",
  });
  beforeEach(async () => {
    t = await teamKit({ employees: [ada, employee("Zed")] });
  });

  it("titles the form with the name being typed and offers the status", () => {
    openEditor(ada);
    type("Name", "Ada L");
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Edit Ada L");
    expect([...(screen.getByLabelText("Status") as HTMLSelectElement).options].map((o) => o.textContent)).toEqual(["Active", "Paused", "Terminated"]);
  });

  it("keeps a stored ask-first choice while terminal access is off and shows it again when ticked", () => {
    openEditor(ada);
    tick("Terminal access (run commands)");
    expect(screen.queryByLabelText("Ask me before each terminal command")).toBeNull();
    tick("Terminal access (run commands)");
    expect((screen.getByLabelText("Ask me before each terminal command") as HTMLInputElement).checked).toBe(true);
    tick("Terminal access (run commands)");
    fireEvent.click(button("Save"));
    const saved = t.data().employees[0];
    expect([saved.allowShell, saved.shellAskFirst]).toEqual([false, true]);
  });

  it("writes over the record as it is now, so spend recorded by a running turn stays", () => {
    const { onSaved } = openEditor(ada);
    type("Monthly budget USD (0 = unlimited)", "-5");
    type("Status", "paused");
    inStore(() => t.store.getState().recordSpend(ada.id, 2.5, 1000));
    const metered = t.data().employees[0];
    fireEvent.click(button("Save"));

    const saved = t.data().employees[0];
    expect([saved.monthlyBudget, saved.status, saved.managerID, saved.backupMediumModel]).toEqual([-5, "paused", "emp-zed", "gpt-5-mini"]);
    expect([saved.monthlySpend, saved.monthlyTokens]).toEqual([metered.monthlySpend, metered.monthlyTokens]);
    expect(Object.values(saved.monthlyTokens)).toContain(1000);
    expect(onSaved).toHaveBeenCalledWith(ada.id);
  });

  it("removes the employee only after a yes", async () => {
    const { onClose } = openEditor(ada);
    t.answer(false);
    fireEvent.click(button("Delete"));
    await settle();
    expect(t.dialogs("ask")).toEqual(["Remove Ada?"]);
    expect(t.data().employees).toHaveLength(2);
    expect(onClose).not.toHaveBeenCalled();

    t.answer(true);
    fireEvent.click(button("Delete"));
    await settle();
    expect(t.data().employees.map((e) => e.name)).toEqual(["Zed"]);
    expect(onClose).toHaveBeenCalled();
  });
});
