// Stands across the top of the content area while this window's changes
// cannot be saved, and goes once a save succeeds: the owner must not believe
// work is kept when it is not. It has no dismiss button for that reason.
import { useWindowStore } from "./window";

export function SaveProblemBanner() {
  const problem = useWindowStore((s) => s.saveProblem);
  if (!problem) return null;
  return (
    <div className="row save-problem-banner" role="alert">
      <span className="banner-icon" aria-hidden="true">
        ⚠️
      </span>
      <div className="grow save-problem-text">{problem}</div>
    </div>
  );
}
