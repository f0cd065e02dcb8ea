// Record builders for the agent tests: a plain employee and company data with
// the fields a test names laid over the defaults.
import { emptyCompanyData, newID, type CompanyData, type EmployeeRecord } from "../../store/model";
import { employee as hiredEmployee } from "../../store/testing/storeKit";

export function employee(fields: Partial<EmployeeRecord> = {}): EmployeeRecord {
  return hiredEmployee("Ada", {
    id: newID(),
    title: "Engineer",
    department: "R&D",
    allowFiles: false,
    createdAt: new Date().toISOString(),
    ...fields,
  });
}

export function companyData(fields: Partial<CompanyData> = {}): CompanyData {
  return { ...emptyCompanyData(), ...fields };
}
