// Skills (one employee's reusable know-how, named case-insensitively), their
// exchange files, and memory notes.
import { isoTime, newID, type SkillRecord } from "./model";
import { byId, changeData, replaceRecord, sameName } from "./records";
import { buildSkillsExport, readSkillsExport } from "./skillsExchange";
import type { CompanyStoreActions, GetState, SetState, StoreEnv } from "./storeTypes";

export type SkillActionName = "addMemory" | "upsertSkill" | "markSkillUsed" | "exportSkills" | "importSkills";

/** Only the newest notes stay. */
export const MAX_MEMORY_NOTES = 60;

export const IMPORT_UNREADABLE = "Couldn't read that file — it isn't a valid Ormex skills export.";
export const IMPORT_NO_EMPLOYEES = "Add an employee before importing skills.";
export const IMPORT_NO_TARGETS = "No target employees selected.";

function skillsCount(m: number): string {
  return m === 1 ? `${m} skill` : `${m} skills`;
}

export function createSkillActions(set: SetState, get: GetState, env: StoreEnv): Pick<CompanyStoreActions, SkillActionName> {
  const actions: Pick<CompanyStoreActions, SkillActionName> = {
    upsertSkill(employeeId, name, summary, content) {
      const existing = get().data.skills.find((s) => s.employeeID === employeeId && sameName(s.name, name));
      if (existing) {
        // The name stays as first saved; uses and creation time stay too.
        changeData(set, (d) => ({ skills: replaceRecord(d.skills, existing.id, (s) => ({ ...s, summary, content })) }));
        get().persist();
        return `Updated skill “${name}”.`;
      }
      const skill: SkillRecord = { id: newID(), employeeID: employeeId, name, summary, content, uses: 0, createdAt: isoTime(env.now()) };
      changeData(set, (d) => ({ skills: [...d.skills, skill] }));
      get().persist();
      return `Saved new skill “${name}”.`;
    },

    markSkillUsed(employeeId, name) {
      changeData(set, (d) => {
        if (!d.skills.some((s) => s.employeeID === employeeId && sameName(s.name, name))) return {};
        return {
          skills: d.skills.map((s) => (s.employeeID === employeeId && sameName(s.name, name) ? { ...s, uses: (s.uses ?? 0) + 1 } : s)),
        };
      });
      get().persist();
    },

    exportSkills(skillIds) {
      const { skills, employees } = get().data;
      return buildSkillsExport(skills, employees, skillIds ?? []);
    },

    importSkills(text, targetEmployeeIds) {
      // Every entry is checked here, before the first change: a refused file imports nothing.
      const entries = readSkillsExport(text);
      if (entries === null) return IMPORT_UNREADABLE;
      const employees = get().data.employees;
      if (employees.length === 0) return IMPORT_NO_EMPLOYEES;
      const m = entries.length;

      if (targetEmployeeIds && targetEmployeeIds.length > 0) {
        const wanted = new Set(targetEmployeeIds);
        const targets = employees.filter((e) => wanted.has(e.id));
        if (targets.length === 0) return IMPORT_NO_TARGETS;
        for (const entry of entries) {
          for (const target of targets) get().upsertSkill(target.id, entry.name, entry.summary, entry.content);
        }
        const who = targets.length === 1 ? targets[0].name : `${targets.length} employees`;
        return `Imported ${skillsCount(m)} to ${who}.`;
      }

      const first = employees[0];
      let unmatched = 0;
      for (const entry of entries) {
        const owner = entry.employeeName === null ? undefined : employees.find((e) => sameName(e.name, entry.employeeName!));
        if (!owner) unmatched++;
        get().upsertSkill((owner ?? first).id, entry.name, entry.summary, entry.content);
      }
      const result = `Imported ${skillsCount(m)}.`;
      return unmatched > 0 ? `${result} ${unmatched} had no matching employee and went to ${first.name}.` : result;
    },

    addMemory(employeeId, note) {
      if (byId(get().data.employees, employeeId)) {
        changeData(set, (d) => ({
          employees: replaceRecord(d.employees, employeeId, (e) => ({ ...e, memoryNotes: [...(e.memoryNotes ?? []), note].slice(-MAX_MEMORY_NOTES) })),
        }));
      }
      get().persist();
    },
  };
  return actions;
}
