// Stands across the top of the content area while this window's changes
// cannot be saved, and goes once a save succeeds: the owner must not believe
// work is kept when it is not. It has no dismiss button for that reason.
import { useWindowStore } from "./windowStore";

export function SaveProblemBanner() {
  const problem = useWindowStore((s) => s.saveProblem);
  if (!problem) return null;
  return (
    <div
      className="row"
      role="alert"
      style={{ background: "var(--danger)", color: "#fff", padding: "8px 14px", gap: 10, alignItems: "center" }}
    >
      <span style={{ fontSize: 18 }} aria-hidden="true">
        ⚠️
      </span>
      <div style={{ flex: 1, minWidth: 0, fontSize: 13 }}>{problem}</div>
    </div>
  );
}
