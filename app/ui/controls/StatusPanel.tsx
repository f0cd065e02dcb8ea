// The result of a one-off action of a page (skills export or import), shown
// until the next result or until the owner leaves the page.
export function StatusPanel({ text }: { text: string }) {
  return (
    <div className="section" role="status" style={{ border: "1px solid var(--accent)" }}>
      {text}
    </div>
  );
}
