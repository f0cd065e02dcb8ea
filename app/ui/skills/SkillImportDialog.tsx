// Asks which employees receive the skills of an imported file.
import { useId, useRef, useState } from "react";

import { EmployeeAvatar, useDialogFocus, useWindowStore } from "../shell";
import { Check, Radio } from "../controls/controls";
import { countOf } from "../controls/labels";

export type ImportTarget = "byName" | "all" | "choose";

export interface SkillImportDialogProps {
  /** How many skills the file holds. */
  count: number;
  /** The target employee ids, or null to keep the original owners (matched by name). */
  onConfirm: (targets: string[] | null) => void;
  onCancel: () => void;
}

export function SkillImportDialog({ count, onConfirm, onCancel }: SkillImportDialogProps) {
  const employees = useWindowStore((s) => s.data.employees);
  const [target, setTarget] = useState<ImportTarget>("byName");
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => new Set());

  const toggle = (id: string, on: boolean) =>
    setTicked((t) => {
      const next = new Set(t);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const confirm = () => {
    if (target === "byName") onConfirm(null);
    else if (target === "all") onConfirm(employees.map((e) => e.id));
    else onConfirm(employees.filter((e) => ticked.has(e.id)).map((e) => e.id));
  };
  const box = useRef<HTMLDivElement>(null);
  useDialogFocus(box, onCancel);
  const titleId = useId();
  const chosen = employees.filter((e) => ticked.has(e.id)).length;

  // A click on the backdrop does nothing here: the choice is made with Import or Cancel (or Escape).
  return (
    <div className="skill-import-layer">
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="section skill-import-box"
      >
        <h3 id={titleId}>Import {countOf(count, "skill")}</h3>
        <p className="muted mt-0">
          Choose which employees should get these skills.
        </p>
        <div className="skill-import-targets mb-10">
          <Radio name="skill-import-target" label="Keep original owners (match by name)" checked={target === "byName"} onSelect={() => setTarget("byName")} />
          <Radio name="skill-import-target" label="Add to all employees" checked={target === "all"} onSelect={() => setTarget("all")} />
          <Radio name="skill-import-target" label="Add to selected employees…" checked={target === "choose"} onSelect={() => setTarget("choose")} />
        </div>
        {target === "choose" && (
          <div className="skill-import-choices mb-10">
            {employees.map((e) => (
              <Check
                key={e.id}
                checked={ticked.has(e.id)}
                onChange={(on) => toggle(e.id, on)}
                className="skill-import-choice"
                label={
                  <span className="row gap-6">
                    <EmployeeAvatar e={e} size={22} />
                    {e.name}
                  </span>
                }
              />
            ))}
          </div>
        )}
        <div className="row justify-end">
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="primary" disabled={target === "choose" && chosen === 0} onClick={confirm}>
            Import
          </button>
        </div>
      </div>
    </div>
  );
}
