// The form in which the owner hires an employee or edits one: identity and
// avatar, main model, three-tier routing, backup model, permissions, budget
// and status. Nothing reaches the store until Hire or Save.
import { useRef, useState } from "react";

import { providerInfo } from "../../providers/catalogue";
import { employeeStatuses, type EmployeeRecord, type EmployeeStatus, type ModelProvider } from "../../store/model";
import { useWindowStoreApi } from "../shell";
import { Check, Field } from "../controls/controls";
import {
  AVATAR_COLORS,
  AVATAR_EMOJI,
  backupPicker,
  budgetOf,
  defaultModelOf,
  lightPicker,
  mediumPicker,
  mergeIntoCurrent,
  newHire,
  recordToStore,
  RESERVED_NAME_TEXT,
} from "./employeeDraft";
import { capitalised } from "../controls/labels";
import { ModelPicker } from "./ModelPicker";
import { confirmBox, hooksOf, nowOf, platformOf, tell } from "../shell/window";

export interface EmployeeEditorProps {
  /** The employee to edit; none for a hire. */
  base: EmployeeRecord | null;
  onClose: () => void;
  onSaved: (employeeId: string) => void;
}

export function EmployeeEditor({ base, onClose, onSaved }: EmployeeEditorProps) {
  const store = useWindowStoreApi();
  const editing = base !== null;
  const [draft, setDraft] = useState<EmployeeRecord>(() => (base ? { ...base } : newHire(nowOf(store))));
  // The budget field keeps what is typed ("-", "1."), the copy the number it means.
  const [budgetText, setBudgetText] = useState(() => String(draft.monthlyBudget));
  const done = useRef(false);

  const patch = (fields: Partial<EmployeeRecord>) => setDraft((d) => ({ ...d, ...fields }));
  const medium = mediumPicker(draft);
  const light = lightPicker(draft);
  const backup = backupPicker(draft);

  const save = () => {
    if (done.current) return;
    const check = recordToStore({ ...draft, monthlyBudget: budgetOf(budgetText) });
    if (!check.ok) {
      if (check.reason === "reserved") tell(platformOf(store), RESERVED_NAME_TEXT);
      return;
    }
    const record = check.record;
    const actions = store.getState();
    if (editing) {
      // Written over the record as it is now, so spend, tokens and memory recorded meanwhile stay.
      const current = actions.data.employees.find((e) => e.id === record.id);
      if (!current) {
        onClose();
        return;
      }
      done.current = true;
      actions.updateEmployee(mergeIntoCurrent(current, record));
    } else {
      done.current = true;
      actions.addEmployee(record);
      void Promise.resolve()
        .then(() => hooksOf(store).createStarterSkills(store, record.id))
        .catch(() => undefined);
    }
    onSaved(record.id);
  };

  const remove = async () => {
    if (!base) return;
    if (!(await confirmBox(platformOf(store), `Remove ${draft.name}?`))) return;
    store.getState().removeEmployee(base.id);
    onClose();
  };

  return (
    <div className="page emp-editor" data-employee-editor="">
      <h2>{editing ? `Edit ${draft.name}` : "Hire an employee"}</h2>

      <div className="section">
        <div className="grid2">
          <Field label="Name">{(id) => <input id={id} value={draft.name} placeholder="e.g. Ada" onChange={(e) => patch({ name: e.target.value })} />}</Field>
          <Field label="Job title">
            {(id) => <input id={id} value={draft.title} placeholder="e.g. Research Analyst" onChange={(e) => patch({ title: e.target.value })} />}
          </Field>
        </div>
        <Field label="Department">{(id) => <input id={id} value={draft.department} onChange={(e) => patch({ department: e.target.value })} />}</Field>
        <div className="field">
          <label>Avatar</label>
          <div className="row mb-8">
            <div className="avatar" style={{ background: draft.colorHex }} data-avatar-preview="">
              {draft.emoji}
            </div>
            {AVATAR_COLORS.map((c) => (
              <button
                key={c}
                type="button"
                aria-label={`Colour ${c}`}
                aria-pressed={draft.colorHex === c}
                onClick={() => patch({ colorHex: c })}
                className={draft.colorHex === c ? "emp-swatch selected" : "emp-swatch"}
                style={{ background: c }}
              />
            ))}
          </div>
          <div className="emoji-grid">
            {AVATAR_EMOJI.map((emoji) => (
              <button
                key={emoji}
                type="button"
                aria-pressed={draft.emoji === emoji}
                onClick={() => patch({ emoji })}
                className={draft.emoji === emoji ? "emp-emoji selected" : "emp-emoji"}
              >
                {emoji}
              </button>
            ))}
          </div>
        </div>
      </div>

      <div className="section">
        <h3>Brain (main model)</h3>
        <ModelPicker
          label="Main"
          provider={draft.provider}
          model={draft.modelID}
          onProvider={(provider) => patch({ provider, modelID: defaultModelOf(provider) })}
          onModel={(modelID) => patch({ modelID })}
        />
        <Field label="Persona">
          {(id) => (
            <textarea
              id={id}
              rows={4}
              value={draft.persona}
              placeholder="Expertise, responsibilities, working style…"
              onChange={(e) => patch({ persona: e.target.value })}
            />
          )}
        </Field>
      </div>

      <div className="section">
        <h3>
          <Check label="Dynamic 3-tier routing" checked={draft.routingEnabled === true} onChange={(routingEnabled) => patch({ routingEnabled })} />
        </h3>
        {draft.routingEnabled === true && (
          <>
            <p className="muted mt-0">
              Main model triages each task; complex stays on main (and splits into subtasks), medium/easy run on cheaper tiers. Tiers can mix providers.
            </p>
            <ModelPicker
              label="Medium"
              provider={medium.provider}
              model={medium.model}
              onProvider={(p: ModelProvider) => patch({ mediumProvider: p, mediumModel: providerInfo(p)?.tierMedium ?? "" })}
              onModel={(mediumModel) => patch({ mediumModel })}
            />
            <ModelPicker
              label="Easy"
              provider={light.provider}
              model={light.model}
              onProvider={(p: ModelProvider) => patch({ lightProvider: p, lightModel: providerInfo(p)?.tierLight ?? "" })}
              onModel={(lightModel) => patch({ lightModel })}
            />
          </>
        )}
      </div>

      <div className="section">
        <h3>
          <Check label="Backup model (failover)" checked={draft.backupEnabled === true} onChange={(backupEnabled) => patch({ backupEnabled })} />
        </h3>
        {draft.backupEnabled === true && (
          <>
            <p className="muted mt-0">
              Used only when the main model errors (rate limit / outage); work returns to main afterward. Pick a DIFFERENT provider.
            </p>
            <ModelPicker
              label="Backup"
              provider={backup.provider}
              model={backup.model}
              onProvider={(p: ModelProvider) => patch({ backupProvider: p, backupModel: defaultModelOf(p) })}
              onModel={(backupModel) => patch({ backupModel })}
            />
          </>
        )}
      </div>

      <div className="section">
        <h3>Permissions &amp; budget</h3>
        <Check label="Workspace file access" checked={draft.allowFiles} onChange={(allowFiles) => patch({ allowFiles })} className="mb-8" />
        <Check label="Terminal access (run commands)" checked={draft.allowShell} onChange={(allowShell) => patch({ allowShell })} className="mb-8" />
        {draft.allowShell && (
          <Check
            label="Ask me before each terminal command"
            checked={draft.shellAskFirst === true}
            onChange={(shellAskFirst) => patch({ shellAskFirst })}
            className="emp-ask-first mb-8"
          />
        )}
        <Check label="Learning loop (save skills)" checked={draft.learningEnabled} onChange={(learningEnabled) => patch({ learningEnabled })} className="mb-12" />
        <Field label="Monthly budget USD (0 = unlimited)">
          {(id) => (
            <input
              id={id}
              type="number"
              step="any"
              value={budgetText}
              onChange={(e) => {
                setBudgetText(e.target.value);
                patch({ monthlyBudget: budgetOf(e.target.value) });
              }}
            />
          )}
        </Field>
        {editing && (
          <Field label="Status">
            {(id) => (
              <select id={id} value={draft.status} onChange={(e) => patch({ status: e.target.value as EmployeeStatus })}>
                {employeeStatuses.map((s) => (
                  <option key={s} value={s}>
                    {capitalised(s)}
                  </option>
                ))}
              </select>
            )}
          </Field>
        )}
      </div>

      <div className="row">
        <button type="button" className="primary" disabled={draft.name.trim() === ""} onClick={save}>
          {editing ? "Save" : "Hire"}
        </button>
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        {editing && (
          <>
            <span className="flex-1" />
            <button type="button" className="danger" onClick={() => void remove()}>
              Delete
            </button>
          </>
        )}
      </div>
    </div>
  );
}
