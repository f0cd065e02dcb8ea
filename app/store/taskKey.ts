// Task keys ("WEB-12"), task lookup by reference, project codes and the
// project document template.
import type { ProjectRecord, TaskRecord } from "./model";

export const NO_PROJECT_CODE = "ORMEX";

/** "<project code>-<number>", or "ORMEX-<number>" without a (living) project. */
export function taskKeyOf(task: TaskRecord, projects: readonly ProjectRecord[]): string {
  const project = task.projectID ? projects.find((p) => p.id === task.projectID) : undefined;
  return `${project ? project.code : NO_PROJECT_CODE}-${task.number}`;
}

/**
 * The task a reference names: a number ("12", "#12"), a key ("WEB-12", whose
 * code plays no part because numbers are unique), or a title (exact, then
 * partial; the earliest task first).
 */
export function findTask(
  reference: string,
  tasks: readonly TaskRecord[],
  projects: readonly ProjectRecord[],
): TaskRecord | undefined {
  let ref = reference.trim();
  if (ref.startsWith("#")) ref = ref.slice(1);
  if (ref === "") return undefined;
  // Title and key comparisons use the whole trimmed reference, "#" included.
  const whole = reference.trim().toLowerCase();

  let numeric = ref;
  const dash = ref.lastIndexOf("-");
  if (dash > 0 && /^[0-9]+$/.test(ref.slice(dash + 1))) numeric = ref.slice(dash + 1);
  const m = /^[+-]?[0-9]+/.exec(numeric);
  if (m) {
    const n = Number.parseInt(m[0], 10);
    const byNumber = tasks.find((t) => t.number === n);
    if (byNumber) return byNumber;
  }

  const byKey = tasks.find((t) => taskKeyOf(t, projects).toLowerCase() === whole);
  if (byKey) return byKey;
  const exact = tasks.find((t) => String(t.title).toLowerCase() === whole);
  if (exact) return exact;
  return tasks.find((t) => String(t.title).toLowerCase().includes(whole));
}

/** The name upper-cased, only A–Z and 0–9 kept, the first three; "PRJ" when nothing is left. */
export function projectCodeFromName(name: string): string {
  const code = name.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 3);
  return code === "" ? "PRJ" : code;
}

/** The Markdown document of a new project. */
export function readmeTemplate(name: string, goal: string, code: string): string {
  const lines = [
    `# ${name}`,
    "",
    goal !== "" ? goal : "_One-paragraph overview of what this project is and why it exists._",
    "",
    `> Living document for the **${code}** project. The team keeps this current as work`,
    "> progresses — it is refreshed automatically when an important task is completed.",
    "",
    "## Goals & Scope",
    "",
    "- _What this project must achieve._",
    "",
    "## Tech Stack",
    "",
    "_Languages, frameworks, services chosen._",
    "",
    "## Architecture & Approach",
    "",
    "## Key Decisions",
    "",
    "- **Decision:** … — **Why:** …",
    "",
    "## Progress & Status",
    "",
    "## Deliverables",
    "",
    "## Open Items / Next Steps",
  ];
  return lines.join("\n") + "\n";
}
