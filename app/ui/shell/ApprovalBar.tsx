// The oldest pending approval request, across the top of the content area,
// answered with one click. What an answer does is the store's.
import type { ApprovalAnswer } from "../../store/model";
import { SvgIcon } from "./SvgIcon";
import { useWindowStore, useWindowStoreApi } from "./window";

const UNKNOWN_EMPLOYEE = "An employee";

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
    <div className="row approval-bar" role="alert">
      <span className="approval-bar-icon">
        <SvgIcon name={terminal ? "terminal" : "plug"} size={18} />
      </span>
      <div className="grow">
        <div className="semibold">
          {name} asks for approval: {request.title}
        </div>
        <pre className="approval-detail">
          {request.detail}
        </pre>
        {more > 0 && (
          <div className="muted fs-11">
            +{more} more waiting
          </div>
        )}
      </div>
      <button type="button" className="nowrap no-shrink" onClick={() => answer("deny")}>
        Deny
      </button>
      <button type="button" className="nowrap no-shrink" onClick={() => answer("allowOnce")}>
        Allow once
      </button>
      <button type="button" className="primary nowrap no-shrink" onClick={() => answer("alwaysAllow")}>
        {terminal ? `Always allow ${name}` : "Always allow this tool"}
      </button>
    </div>
  );
}
