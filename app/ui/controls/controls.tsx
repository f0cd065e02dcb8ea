// Small form pieces the team and settings screens share.
import { useId, type ReactNode } from "react";

import type { ProjectRecord } from "../../store/model";
import { cx, openInBrowser, SvgIcon } from "../shell";
import "./controls.css";

// The style sheet makes every input full width; a box or a radio button is not.
const BOX_CLASSES = "w-auto m-0 no-shrink";

export interface CheckProps {
  label: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  title?: string;
  /** Classes added to the label's own, such as a utility's margin. */
  className?: string;
  /** "menuitemcheckbox" inside a menu. */
  role?: "menuitemcheckbox";
}

/** A check box with its label on the right. */
export function Check({ label, checked, onChange, title, className, role }: CheckProps) {
  return (
    <label className={cx("row choice", className)} title={title}>
      <input
        type="checkbox"
        role={role}
        aria-checked={role ? checked : undefined}
        className={BOX_CLASSES}
        checked={checked}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span>{label}</span>
    </label>
  );
}

export interface RadioProps {
  label: ReactNode;
  name: string;
  checked: boolean;
  onSelect: () => void;
  /** "menuitemradio" inside a menu. */
  role?: "menuitemradio";
}

export function Radio({ label, name, checked, onSelect, role }: RadioProps) {
  return (
    <label className="row choice">
      <input
        type="radio"
        name={name}
        role={role}
        aria-checked={role ? checked : undefined}
        className={BOX_CLASSES}
        checked={checked}
        onChange={() => onSelect()}
      />
      <span>{label}</span>
    </label>
  );
}

/** A labelled field: the label above the control. */
export function Field({ label, children }: { label: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      {children(id)}
    </div>
  );
}

/** A button that opens an outside web page in the browser: its text and a chevron. */
export function LinkButton({ text, url, className }: { text: string; url: string; className?: string }) {
  return (
    <button type="button" className={className} onClick={() => void openInBrowser(url)}>
      <span className="row gap-4">
        {text} <SvgIcon name="chevronRight" size={11} />
      </span>
    </button>
  );
}

/** A status text for the owner, in the theme's green when all is well ("✓"). */
export function StatusText({ text, className }: { text: string; className?: string }) {
  const ok = text.includes("✓");
  return (
    <span className={cx(ok ? "status-ok" : "muted", className)} data-ok={ok ? "" : undefined}>
      {text}
    </span>
  );
}

/** A text on a two-part switch: the chosen part on the panel background, the other transparent. */
export function Segmented<T extends string>({ value, options, onChange }: { value: T; options: ReadonlyArray<readonly [T, string]>; onChange: (v: T) => void }) {
  return (
    <div role="radiogroup" className="segmented">
      {options.map(([v, label]) => (
        <button
          key={v}
          type="button"
          role="radio"
          aria-checked={v === value}
          className={v === value ? "segment chosen" : "segment"}
          onClick={() => onChange(v)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

/** The name shown for a task that belongs to no project. */
export const NO_PROJECT = "No project";

export interface ProjectFilterProps {
  projects: readonly ProjectRecord[];
  /** "all", "none" (with `withNone`) or a project's id. */
  value: string;
  onChange: (value: string) => void;
  /** Offers the tasks that belong to no project too. */
  withNone?: boolean;
  className?: string;
}

/** The "Project" filter of a list: every project, or one. */
export function ProjectFilter({ projects, value, onChange, withNone = false, className }: ProjectFilterProps) {
  return (
    <select aria-label="Project" className={className} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="all">All projects</option>
      {withNone && <option value="none">{NO_PROJECT}</option>}
      {projects.map((p) => (
        <option key={p.id} value={p.id}>
          {p.name}
        </option>
      ))}
    </select>
  );
}
