// Calls of connector tools (mcp_<server>_<tool>), under the connector's
// approval policy.
import type { EmployeeRecord } from "../../store/model";
import { connectorRuntime, type ConnectorToolEntry } from "../connectorSeam";
import { redact } from "../redact";
import { STOPPED_TEXT, SWITCHED_TEXT, data, stillBound, type ToolContext } from "./context";

export const ACTION_DENIED =
  "The Ormex denied this action. Don't retry it — choose another approach or ask with request_human_input.";

/** The connector tool an exposed name stands for, when the caller may use it now. */
export function connectorEntry(ctx: ToolContext, caller: EmployeeRecord = ctx.caller): ConnectorToolEntry | undefined {
  if (!ctx.call.name.startsWith("mcp_")) return undefined;
  return connectorRuntime().connectorToolMap(caller, data(ctx).connectors ?? []).get(ctx.call.name);
}

export async function runConnectorTool(ctx: ToolContext, entry: ConnectorToolEntry): Promise<string> {
  const { connector, tool } = entry;
  const runtime = connectorRuntime();
  const args = ctx.call.args ?? {};
  if (runtime.needsApproval(connector, tool)) {
    const answer = await ctx.store.getState().requestApproval({
      kind: "connector",
      employeeID: ctx.caller.id,
      taskID: ctx.options.taskId ?? null,
      title: `${connector.name} → ${tool.title || tool.name}`,
      detail: redact(data(ctx), JSON.stringify(args, null, 2)),
      connectorID: connector.id,
      toolName: tool.name,
    });
    if (!stillBound(ctx)) return SWITCHED_TEXT;
    if (answer === "deny") return ACTION_DENIED;
    if (answer === "alwaysAllow") {
      const s = ctx.store.getState();
      const current = s.data.connectors.find((c) => c.id === connector.id);
      if (current && !current.alwaysAllowTools.includes(tool.name)) {
        s.updateConnector({ ...current, alwaysAllowTools: [...current.alwaysAllowTools, tool.name] });
      }
    }
    if (ctx.store.getState().cancel[ctx.caller.id]) return STOPPED_TEXT;
  }
  if (!stillBound(ctx)) return SWITCHED_TEXT;
  const result = await runtime.callConnectorTool(connector.id, tool.name, args);
  return result.isError ? `Tool error: ${result.text}` : result.text;
}
