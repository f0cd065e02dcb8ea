// Failure texts in the host's form: the system's message for the error code
// followed by " (os error <code>)".
import { constants } from "node:os";
import { getSystemErrorMap } from "node:util";

import { refuseCallArgs } from "../callLimits";

const systemMessages = getSystemErrorMap();

function capitalise(text: string): string {
  return text.length > 0 ? text[0].toUpperCase() + text.slice(1) : text;
}

export function systemErrorText(err: unknown): string {
  const e = err as NodeJS.ErrnoException;
  const code = e?.code ? (constants.errno as Record<string, number>)[e.code] : undefined;
  if (code !== undefined && typeof e.errno === "number") {
    const message = systemMessages.get(e.errno)?.[1] ?? e.code;
    return `${capitalise(String(message))} (os error ${code})`;
  }
  return e instanceof Error ? e.message : String(err);
}

/**
 * The limits the real bridge puts on a call's arguments, for the calls that
 * can carry large or deep values here (host commands, events, written text).
 */
export function refuseOverLimits(args: unknown): void {
  const refusal = refuseCallArgs(args);
  if (refusal !== null) throw new Error(refusal);
}
