// The company's activity log, newest first.
import { shortDateTime } from "../controls/format";
import { useWindowStore, useWindowStoreApi } from "../shell/window";
import "../controls/work.css";

/** Icon per kind of activity line; other kinds show none. */
export const activityIcons: Readonly<Record<string, string>> = {
  message: "💬",
  tool: "🔧",
  task: "✅",
  employee: "👤",
  budget: "💵",
  skill: "🎓",
};

export function ActivityPage() {
  const store = useWindowStoreApi();
  const activity = useWindowStore((s) => s.data.activity);
  const employees = useWindowStore((s) => s.data.employees);

  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      <div className="chat-head items-center">
        <b style={{ fontSize: 17, flex: 1 }}>Activity Log</b>
        <button type="button" disabled={activity.length === 0} onClick={() => store.getState().clearActivity()}>
          Clear
        </button>
      </div>
      {activity.length === 0 ? (
        <div className="empty">Everything your employees do is audited here.</div>
      ) : (
        <div style={{ flex: 1, overflowY: "auto", padding: 12 }}>
          {activity.map((a) => {
            const e = a.employeeID ? employees.find((x) => x.id === a.employeeID) : undefined;
            return (
              <div
                key={a.id}
                data-activity-id={a.id}
                style={{ display: "flex", alignItems: "flex-start", gap: 8, padding: "7px 6px", borderBottom: "1px solid var(--border)" }}
              >
                <span style={{ width: 20, flexShrink: 0 }}>{Object.hasOwn(activityIcons, a.kind) ? activityIcons[a.kind] : ""}</span>
                {e && (
                  <span className="avatar" style={{ width: 20, height: 20, background: e.colorHex, fontSize: 11 }}>
                    {e.emoji}
                  </span>
                )}
                <span style={{ flex: 1, minWidth: 0, overflowWrap: "anywhere" }}>{a.text}</span>
                <span className="muted" style={{ fontSize: 12, whiteSpace: "nowrap" }}>
                  {shortDateTime(a.date)}
                </span>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
