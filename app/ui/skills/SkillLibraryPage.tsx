// The page "Skills": every skill of the company by the employee that owns
// it, and the exchange of skills with other companies through skills files.
import { useMemo, useState } from "react";

import type { SkillRecord } from "../../store/model";
import { EmployeeAvatar, SvgIcon, useWindowStore, useWindowStoreApi } from "../shell";
import { Check } from "../controls/controls";
import { countOf } from "../controls/labels";
import { SkillImportDialog } from "./SkillImportDialog";
import { importSkillsFile, pickSkillsFile, saveSkillsFile, skillsFileCount } from "./skillsFile";
import { StatusPanel } from "../controls/StatusPanel";
import { errorText } from "../../platform/errorText";
import { platformOf } from "../shell/window";
import "./skills.css";

export function SkillLibraryPage() {
  const store = useWindowStoreApi();
  const skills = useWindowStore((s) => s.data.skills);
  const employees = useWindowStore((s) => s.data.employees);
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [status, setStatus] = useState<string | null>(null);
  const [pending, setPending] = useState<string | null>(null);

  const byOwner = useMemo(() => {
    const groups = new Map<string, SkillRecord[]>();
    for (const k of skills) {
      const list = groups.get(k.employeeID);
      if (list) list.push(k);
      else groups.set(k.employeeID, [k]);
    }
    return groups;
  }, [skills]);

  const endSelection = () => {
    setSelecting(false);
    setSelected(new Set());
  };

  const toggle = (id: string, on: boolean) =>
    setSelected((sel) => {
      const next = new Set(sel);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  /** Exports the skills with these ids, or all skills for null. */
  const exportSkills = async (ids: string[] | null) => {
    if (ids !== null && ids.length === 0) return;
    const n = ids !== null ? ids.length : store.getState().data.skills.length;
    try {
      const text = store.getState().exportSkills(ids ?? []);
      const name = n === 1 ? "skill.ormexskills.json" : "skills.ormexskills.json";
      if (!(await saveSkillsFile(text, name, platformOf(store)))) return;
      setStatus(`Exported ${countOf(n, "skill")}.`);
      endSelection();
    } catch (err) {
      setStatus(`Export failed: ${errorText(err)}`);
    }
  };

  const importSkills = async () => {
    const text = await pickSkillsFile(platformOf(store), setStatus);
    if (text !== null) setPending(text);
  };

  const confirmImport = (targets: string[] | null) => {
    const text = pending;
    setPending(null);
    if (text === null) return;
    importSkillsFile(store, text, targets, setStatus);
  };

  const none = skills.length === 0;
  // Only ids that still name a skill count as selected (a skill may go while the page is open).
  const selectedIds = skills.filter((k) => selected.has(k.id)).map((k) => k.id);

  return (
    <div className="page">
      <div className="row skills-head">
        <h2 className="m-0 flex-1">Skill Library</h2>
        {selecting ? (
          <>
            <span className="muted">{selectedIds.length} selected</span>
            <button type="button" className="primary" disabled={selectedIds.length === 0} onClick={() => void exportSkills(selectedIds)}>
              Export selected
            </button>
            <button type="button" onClick={endSelection}>
              Done
            </button>
          </>
        ) : (
          <>
            <span className="muted">{skills.length} skills</span>
            <button type="button" onClick={() => void importSkills()}>
              Import…
            </button>
            <button type="button" disabled={none} onClick={() => void exportSkills(null)}>
              Export all
            </button>
            <button type="button" disabled={none} onClick={() => setSelecting(true)}>
              Select…
            </button>
          </>
        )}
      </div>
      <p className="muted mt-0">
        Reusable procedures agents distill from their work and improve on every future task — the Revove learning loop. You can Import skills
        exported from another company, or Export one or several to share.
      </p>
      {status !== null && <StatusPanel text={status} />}
      {none ? (
        <div className="empty skills-empty">
          <SvgIcon name="skills" size={40} />
          <h3 className="skills-empty-title">The company hasn't learned anything yet</h3>
          <div className="muted">When employees complete work, their learning loop distills reusable skills.</div>
        </div>
      ) : (
        employees.map((e) => {
          const own = byOwner.get(e.id);
          if (!own) return null;
          return (
            <div key={e.id} className="section" data-skill-owner={e.id}>
              <div className="row mb-8">
                <EmployeeAvatar e={e} size={26} />
                <b>{e.name}</b>
                <span className="muted">{countOf(own.length, "skill")}</span>
              </div>
              {own.map((k) => (
                <div key={k.id} className="skill-entry" data-skill={k.id}>
                  <div className="row gap-8">
                    {selecting && <Check label="" checked={selected.has(k.id)} onChange={(on) => toggle(k.id, on)} title={`Select ${k.name}`} />}
                    <div>
                      <b>{k.name}</b>{" "}
                      <span className="muted fs-12">
                        · used {k.uses}×
                      </span>
                      <div className="muted">{k.summary}</div>
                    </div>
                  </div>
                </div>
              ))}
            </div>
          );
        })
      )}
      {pending !== null && <SkillImportDialog count={skillsFileCount(pending)} onConfirm={confirmImport} onCancel={() => setPending(null)} />}
    </div>
  );
}
