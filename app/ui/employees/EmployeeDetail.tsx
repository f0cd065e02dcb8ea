// The right-hand pane of the Employees page for one employee: its chat, its
// profile (what the owner configured, what it spent and remembers) and its
// skills, with Pause/Resume and the skills file exchange of this employee.
import { useId, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";

import { pickBackupModel, pickLightTier, pickMediumTier } from "../../agent/modelTiers";
import { monthKeyOf, type EmployeeRecord, type SkillRecord } from "../../store/model";
import { arrowStep, EmployeeAvatar, SvgIcon, useWindowStore, useWindowStoreApi } from "../shell";
import { ChatPanel } from "./ChatPanel";
import { budgetLine, capitalised, countOf, employeeSkillsFileName, mainModelLabel } from "../controls/labels";
import { importSkillsFile, pickSkillsFile, saveSkillsFile } from "../skills/skillsFile";
import { StatusPanel } from "../controls/StatusPanel";
import { grouped } from "../controls/format";
import { errorText } from "../../platform/errorText";
import { nowOf, platformOf } from "../shell/window";

export type DetailTab = "chat" | "profile" | "skills";

/** Memory notes the profile lists (the newest). */
export const SHOWN_MEMORY_NOTES = 30;

export interface EmployeeDetailProps {
  employee: EmployeeRecord;
  onEdit: () => void;
}

export function EmployeeDetail({ employee, onEdit }: EmployeeDetailProps) {
  const allSkills = useWindowStore((s) => s.data.skills);
  const skills = useMemo(() => allSkills.filter((k) => k.employeeID === employee.id), [allSkills, employee.id]);
  const [tab, setTab] = useState<DetailTab>("chat");
  const [status, setStatus] = useState<string | null>(null);

  const tabs: Array<[DetailTab, string]> = [
    ["chat", "Chat"],
    ["profile", "Profile"],
    ["skills", skills.length > 0 ? `Skills (${skills.length})` : "Skills"],
  ];
  const ids = useId();
  const tabList = useRef<HTMLDivElement>(null);
  const tabId = (key: DetailTab) => `${ids}-${key}`;
  // Arrow keys, Home and End move between the tabs and show the one reached; Tab leaves the row.
  const onTabKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const to = arrowStep(e.key, tabs.findIndex(([key]) => key === tab), tabs.length, "horizontal");
    if (to < 0) return;
    e.preventDefault();
    setTab(tabs[to][0]);
    tabList.current?.querySelectorAll<HTMLElement>('[role="tab"]')[to]?.focus();
  };

  return (
    <div className="chat">
      <div className="chat-head items-center">
        <EmployeeAvatar e={employee} size={30} />
        <div className="grow one-line">
          <b>{employee.name}</b> <span className="muted">· {employee.title}</span>
        </div>
        <div role="tablist" ref={tabList} onKeyDown={onTabKey} className="emp-tabs">
          {tabs.map(([key, label]) => (
            <button
              key={key}
              type="button"
              role="tab"
              id={tabId(key)}
              aria-selected={tab === key}
              aria-controls={`${ids}-panel`}
              tabIndex={tab === key ? 0 : -1}
              onClick={() => setTab(key)}
              className={tab === key ? "emp-tab selected" : "emp-tab"}
            >
              {label}
            </button>
          ))}
        </div>
        <button type="button" onClick={onEdit}>
          <span className="row gap-5">
            <SvgIcon name="edit" size={13} />
            Edit
          </span>
        </button>
      </div>
      <div role="tabpanel" id={`${ids}-panel`} aria-labelledby={tabId(tab)} className="chat emp-tabpanel">
        {tab === "chat" && <ChatPanel employeeId={employee.id} />}
        {tab === "profile" && <ProfileTab employee={employee} />}
        {tab === "skills" && <SkillsTab employee={employee} skills={skills} status={status} setStatus={setStatus} />}
      </div>
    </div>
  );
}

/** One labelled line of the profile. */
export function InfoRow({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="emp-info-row">
      <div className="muted emp-info-label">
        {label}
      </div>
      <div className="emp-info-value">{value}</div>
    </div>
  );
}

function tierLine(choice: { provider: string; model: string }): string {
  return `${choice.provider} · ${choice.model}`;
}

function ProfileTab({ employee: e }: { employee: EmployeeRecord }) {
  const store = useWindowStoreApi();
  const manager = useWindowStore((s) => (e.managerID ? s.data.employees.find((m) => m.id === e.managerID) : undefined));
  const month = monthKeyOf(nowOf(store));
  const spent = e.monthlySpend?.[month] ?? 0;
  const tokens = e.monthlyTokens?.[month] ?? 0;
  const backup = pickBackupModel(e);
  const notes = e.memoryNotes ?? [];
  const yesNo = (on: boolean | undefined, yes: string) => (on ? yes : "Off");

  const setStatus = (status: EmployeeRecord["status"]) => {
    const current = store.getState().data.employees.find((x) => x.id === e.id);
    if (current) store.getState().updateEmployee({ ...current, status });
  };

  return (
    <div className="emp-tab-body" data-tab="profile">
      <div className="section">
        <h3>Identity</h3>
        <InfoRow label="Name" value={e.name} />
        <InfoRow label="Title" value={e.title} />
        <InfoRow label="Department" value={e.department} />
        <InfoRow label="Reports to" value={manager ? manager.name : "You (Ormex)"} />
        <InfoRow label="Status" value={capitalised(e.status)} />
      </div>
      <div className="section">
        <h3>Brain</h3>
        <InfoRow label="Main model" value={mainModelLabel(e)} />
        {e.routingEnabled && <InfoRow label="Medium tier" value={tierLine(pickMediumTier(e))} />}
        {e.routingEnabled && <InfoRow label="Easy tier" value={tierLine(pickLightTier(e))} />}
        {backup && <InfoRow label="Backup" value={tierLine(backup)} />}
      </div>
      {e.persona.trim() !== "" && (
        <div className="section">
          <h3>Persona</h3>
          <div className="emp-persona">{e.persona}</div>
        </div>
      )}
      <div className="section">
        <h3>Permissions &amp; budget</h3>
        <InfoRow label="Workspace files" value={yesNo(e.allowFiles, "Allowed")} />
        <InfoRow label="Terminal" value={yesNo(e.allowShell, "Allowed")} />
        <InfoRow label="Learning loop" value={yesNo(e.learningEnabled, "On")} />
        <InfoRow label="Budget" value={budgetLine(spent, e.monthlyBudget)} />
        <InfoRow label="Tokens this month" value={grouped(tokens)} />
      </div>
      {notes.length > 0 && (
        <div className="section" data-memory="">
          <h3>Long-term memory ({notes.length})</h3>
          {notes.slice(-SHOWN_MEMORY_NOTES).map((note, i) => (
            <div key={i} className="muted emp-memory-note">
              • {note}
            </div>
          ))}
        </div>
      )}
      <div className="row">
        {e.status === "active" ? (
          <button type="button" onClick={() => setStatus("paused")}>
            Pause
          </button>
        ) : (
          <button type="button" onClick={() => setStatus("active")}>
            Resume
          </button>
        )}
      </div>
    </div>
  );
}

interface SkillsTabProps {
  employee: EmployeeRecord;
  skills: SkillRecord[];
  status: string | null;
  setStatus: (text: string) => void;
}

function SkillsTab({ employee: e, skills, status, setStatus }: SkillsTabProps) {
  const store = useWindowStoreApi();

  const exportSkills = async () => {
    const name = e.name;
    const ids = skills.map((k) => k.id);
    try {
      const text = store.getState().exportSkills(ids);
      if (!(await saveSkillsFile(text, employeeSkillsFileName(name), platformOf(store)))) return;
      setStatus(`Exported ${countOf(ids.length, "skill")} from ${name}.`);
    } catch (err) {
      setStatus(`Export failed: ${errorText(err)}`);
    }
  };

  const importSkills = async () => {
    const text = await pickSkillsFile(platformOf(store), setStatus);
    if (text !== null) importSkillsFile(store, text, [e.id], setStatus);
  };

  return (
    <div className="emp-tab-body" data-tab="skills">
      <div className="row mb-12">
        <span className="muted flex-1">
          {countOf(skills.length, "skill")}
        </span>
        <button type="button" onClick={() => void importSkills()}>
          Import to {e.name}…
        </button>
        <button type="button" disabled={skills.length === 0} onClick={() => void exportSkills()}>
          Export skills
        </button>
      </div>
      {status !== null && <StatusPanel text={status} />}
      {skills.length === 0 ? (
        <div className="muted">
          No skills yet — they appear as {e.name} completes tool-using work with the learning loop on. You can also Import skills into{" "}
          {e.name}.
        </div>
      ) : (
        skills.map((k) => (
          <div key={k.id} className="section">
            <div className="row">
              <b className="flex-1">{k.name}</b>
              <span className="muted fs-12">
                used {k.uses}×
              </span>
            </div>
            <div className="muted">{k.summary}</div>
            <div className="emp-skill-content">{k.content}</div>
          </div>
        ))
      )}
    </div>
  );
}
