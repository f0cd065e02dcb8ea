// The task fields that the task dialog, the task detail and the recurring task
// form share: one set, so that their choices and labels cannot drift apart.
import type { ReactNode } from "react";

import { taskPriorities, taskPriorityLabels, type TaskPriority } from "../../store/model";
import { NO_PROJECT } from "../controls/controls";
import { useWindowStore } from "../shell/window";

/** The choice of no project, here and in the board's project filter. */
export const UNASSIGNED = "Unassigned";

interface FieldProps<T> {
  /** The select's id; the label points at it. */
  id: string;
  label: ReactNode;
  value: T;
  onChange: (value: T) => void;
}

function Field({ id, label, children }: { id: string; label: ReactNode; children: ReactNode }) {
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      {children}
    </div>
  );
}

/** The four priorities by their labels. */
export function PriorityField({ id, label, value, onChange }: FieldProps<TaskPriority>) {
  return (
    <Field id={id} label={label}>
      <select id={id} value={value} onChange={(e) => onChange(e.target.value as TaskPriority)}>
        {taskPriorities.map((p) => (
          <option key={p} value={p}>
            {taskPriorityLabels[p]}
          </option>
        ))}
      </select>
    </Field>
  );
}

/** No project, then every project by name in stored order; null for none. */
export function ProjectField({ id, label, value, onChange }: FieldProps<string | null>) {
  const projects = useWindowStore((s) => s.data.projects);
  return (
    <Field id={id} label={label}>
      <select id={id} value={value ?? ""} onChange={(e) => onChange(e.target.value || null)}>
        <option value="">{NO_PROJECT}</option>
        {projects.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
    </Field>
  );
}

/** Unassigned, then every employee in stored order, whatever its status, as "name — title"; null for none. */
export function AssigneeField({ id, label, value, onChange }: FieldProps<string | null>) {
  const employees = useWindowStore((s) => s.data.employees);
  return (
    <Field id={id} label={label}>
      <select id={id} value={value ?? ""} onChange={(e) => onChange(e.target.value || null)}>
        <option value="">{UNASSIGNED}</option>
        {employees.map((e) => (
          <option key={e.id} value={e.id}>
            {e.name} — {e.title}
          </option>
        ))}
      </select>
    </Field>
  );
}
