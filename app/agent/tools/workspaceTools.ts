// write_file, read_file, list_files and run_command: the employee's own
// folder and terminal, behind its permissions and, for commands, the owner's
// approval when the employee must ask first.
import { storeEnvOf } from "../../store/companyStore";
import type { CompanyData } from "../../store/model";
import { parseServiceCredentials } from "../../store/model";
import { redact } from "../redact";
import {
  listWorkspaceFiles,
  readWorkspaceFile,
  runWorkspaceCommand,
  writeWorkspaceFile,
  type WorkspaceRef,
} from "../workspace";
import { STOPPED_TEXT, SWITCHED_TEXT, data, stillBound, type ToolContext } from "./context";

export const FILES_DISABLED = "File access is disabled.";
export const TERMINAL_DISABLED = "Terminal access is disabled.";
export const COMMAND_DENIED =
  "The Ormex denied this command. Don't retry it — choose another approach or ask with request_human_input.";

/** The company's service credentials as environment variables, in the order they are written. */
export function serviceCredentialsEnv(d: CompanyData): Map<string, string> {
  return new Map(Object.entries(parseServiceCredentials(d.settings.serviceCredentials ?? "")));
}

function workspaceOf(ctx: ToolContext): WorkspaceRef {
  return { platform: storeEnvOf(ctx.store).platform(), companyId: ctx.companyId, employeeId: ctx.caller.id };
}

export function filesGate(ctx: ToolContext): string | null {
  return ctx.caller.allowFiles ? null : FILES_DISABLED;
}

export function shellGate(ctx: ToolContext): string | null {
  return ctx.caller.allowShell ? null : TERMINAL_DISABLED;
}

export function writeFile(ctx: ToolContext): Promise<string> {
  return writeWorkspaceFile(workspaceOf(ctx), ctx.args.text("path"), ctx.args.text("content"));
}

export function readFile(ctx: ToolContext): Promise<string> {
  return readWorkspaceFile(workspaceOf(ctx), ctx.args.text("path"));
}

export function listFiles(ctx: ToolContext): Promise<string> {
  return listWorkspaceFiles(workspaceOf(ctx), ctx.args.text("path"));
}

export async function runCommand(ctx: ToolContext): Promise<string> {
  const command = ctx.args.text("command");
  if (ctx.caller.shellAskFirst) {
    const answer = await ctx.store.getState().requestApproval({
      kind: "terminal",
      employeeID: ctx.caller.id,
      taskID: ctx.options.taskId ?? null,
      title: "Run a terminal command",
      // The owner sees the command, never a credential value inside it.
      detail: redact(data(ctx), command),
    });
    if (!stillBound(ctx)) return SWITCHED_TEXT;
    if (answer === "deny") return COMMAND_DENIED;
    const s = ctx.store.getState();
    if (answer === "alwaysAllow") {
      const current = s.data.employees.find((e) => e.id === ctx.caller.id);
      if (current) s.updateEmployee({ ...current, shellAskFirst: false });
    }
    if (ctx.store.getState().cancel[ctx.caller.id]) return STOPPED_TEXT;
  }
  if (!stillBound(ctx)) return SWITCHED_TEXT;
  return runWorkspaceCommand(workspaceOf(ctx), command, serviceCredentialsEnv(data(ctx)));
}
