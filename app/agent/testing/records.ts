// Record builders for the agent tests: a plain employee and company data with
// the fields a test names laid over the defaults.
import { emptyCompanyData, newID, type CompanyData, type EmployeeRecord } from "../../store/model";

export function employee(fields: Partial<EmployeeRecord> = {}): EmployeeRecord {
  return {
    id: newID(),
    name: "Ada",
    title: "Engineer",
    department: "R&D",
    emoji: "🧑💼",
    colorHex: "#5B8DEF",
    managerID: null,
    provider: "anthropic",
    modelID: "claude-sonnet-5",
    persona: "",
    status: "active",
    allowShell: false,
    allowFiles: false,
    learningEnabled: true,
    monthlyBudget: 0,
    monthlySpend: {},
    monthlyTokens: {},
    memoryNotes: [],
    createdAt: new Date().toISOString(),
    ...fields,
  };
}

export function companyData(fields: Partial<CompanyData> = {}): CompanyData {
  return { ...emptyCompanyData(), ...fields };
}
