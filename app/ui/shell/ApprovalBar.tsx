// The oldest pending approval request, across the top of the content area,
// answered with one click. What an answer does is the store's.
import type { ApprovalAnswer } from "../../store/model";
import { SvgIcon } from "./SvgIcon";
import { useWindowStore, useWindowStoreApi } from "./window";

const UNKNOWN_EMPLOYEE = "An employee";
const NO_WRAP = { whiteSpace: "nowrap", flexShrink: 0 } as const;

export function ApprovalBar() {
  const store = useWindowStoreApi();
  const approvals = useWindowStore((s) => s.approvals);
  const employees = useWindowStore((s) => s.data.employees);
  const request = approvals[0];
  if (!request) return null;

  const name = employees.find((e) => e.id === request.employeeID)?.name ?? UNKNOWN_EMPLOYEE;
  const terminal = request.kind === "terminal";
  // Read the store at click time: the request may have been answered meanwhile.
  const answer = (a: ApprovalAnswer) => store.getState().resolveApproval(request.id, a);
  const more = approvals.length - 1;

  return (
    <div
      className="row"
      role="alert"
      style={{
        alignItems: "flex-start",
        gap: 12,
        padding: "10px 14px",
        background: "color-mix(in srgb, var(--orange) 16%, transparent)",
        borderBottom: "1px solid var(--border)",
      }}
    >
      <span style={{ color: "var(--orange)", marginTop: 2, display: "flex" }}>
        <SvgIcon name={terminal ? "terminal" : "plug"} size={18} />
      </span>
      <div className="grow">
        <div className="semibold">
          {name} asks for approval: {request.title}
        </div>
        <pre
          style={{
            margin: "4px 0 0",
            fontSize: 12,
            whiteSpace: "pre-wrap",
            wordBreak: "break-word",
            maxHeight: 80,
            overflow: "auto",
            color: "var(--text-dim)",
          }}
        >
          {request.detail}
        </pre>
        {more > 0 && (
          <div className="muted fs-11">
            +{more} more waiting
          </div>
        )}
      </div>
      <button type="button" style={NO_WRAP} onClick={() => answer("deny")}>
        Deny
      </button>
      <button type="button" style={NO_WRAP} onClick={() => answer("allowOnce")}>
        Allow once
      </button>
      <button type="button" className="primary" style={NO_WRAP} onClick={() => answer("alwaysAllow")}>
        {terminal ? `Always allow ${name}` : "Always allow this tool"}
      </button>
    </div>
  );
}
