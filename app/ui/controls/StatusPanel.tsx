// The result of a one-off action of a page (skills export or import), shown
// until the next result or until the owner leaves the page.
import "./controls.css";

export function StatusPanel({ text }: { text: string }) {
  return (
    <div className="section status-panel" role="status">
      {text}
    </div>
  );
}
