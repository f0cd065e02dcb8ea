// The company's activity log, newest first.
import { shortDateTime } from "../controls/format";
import { useWindowStore, useWindowStoreApi } from "../shell/window";
import "../controls/work.css";
import "./activity.css";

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
    <div className="activity-page">
      <div className="chat-head items-center">
        <b className="activity-title flex-1">Activity Log</b>
        <button type="button" disabled={activity.length === 0} onClick={() => store.getState().clearActivity()}>
          Clear
        </button>
      </div>
      {activity.length === 0 ? (
        <div className="empty">Everything your employees do is audited here.</div>
      ) : (
        <div className="activity-list">
          {activity.map((a) => {
            const e = a.employeeID ? employees.find((x) => x.id === a.employeeID) : undefined;
            return (
              <div
                key={a.id}
                data-activity-id={a.id}
                className="activity-entry gap-8"
              >
                <span className="activity-icon no-shrink">{Object.hasOwn(activityIcons, a.kind) ? activityIcons[a.kind] : ""}</span>
                {e && (
                  <span className="avatar activity-avatar fs-11" style={{ background: e.colorHex }}>
                    {e.emoji}
                  </span>
                )}
                <span className="grow break-anywhere">{a.text}</span>
                <span className="muted fs-12 nowrap">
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
