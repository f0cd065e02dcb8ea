// run_shell for Node: one command line through /bin/sh -c in a folder, at most
// 60 seconds, everything it printed as one text of at most 8,000 bytes (plus
// the cut mark). It never fails: problems are told inside the text.
import { spawn } from "node:child_process";
import { constants } from "node:os";

import { systemErrorText } from "./errors";

export const SHELL_TIME_LIMIT_MS = 60_000;
export const SHELL_OUTPUT_CAP = 8000;
/** After the command line's own process ends, how long programs it left behind may keep its output open. */
export const SHELL_DRAIN_MS = 500;

export interface RunShellArgs {
  command: string;
  cwd: string;
  extraEnv: [string, string][];
}

// Unicode White_Space, as the emptiness test of the output counts it.
const BLANK = /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]*$/;
// Enough raw bytes that the first 8,000 bytes of the decoded text are always among them.
const KEEP_BYTES = SHELL_OUTPUT_CAP + 16;

class Capture {
  private chunks: Buffer[] = [];
  private kept = 0;
  private decoder = new TextDecoder();
  blank = true;

  add(chunk: Buffer): void {
    if (this.blank && !BLANK.test(this.decoder.decode(chunk, { stream: true }))) this.blank = false;
    if (this.kept < KEEP_BYTES) {
      const part = chunk.subarray(0, KEEP_BYTES - this.kept);
      this.chunks.push(part);
      this.kept += part.length;
    }
  }

  text(): string {
    return new TextDecoder().decode(Buffer.concat(this.chunks));
  }
}

/** Cuts a text to at most `cap` UTF-8 bytes on a character boundary, with the cut mark. */
export function capOutput(text: string, cap = SHELL_OUTPUT_CAP): string {
  const bytes = Buffer.from(text, "utf8");
  if (bytes.length <= cap) return text;
  let end = cap;
  while (end > 0 && (bytes[end] & 0xc0) === 0x80) end--;
  return bytes.subarray(0, end).toString("utf8") + "\n…(output truncated)";
}

/** The time limit can be shortened for tests; the command never sees it. */
export function runShell(args: RunShellArgs, timeLimitMs = SHELL_TIME_LIMIT_MS): Promise<string> {
  return new Promise((resolve) => {
    const env: NodeJS.ProcessEnv = { ...process.env };
    for (const [name, value] of args.extraEnv) env[name] = value;

    const out = new Capture();
    const err = new Capture();
    let timedOut = false;
    let exitCode = -1;
    let settled = false;

    const child = spawn("/bin/sh", ["-c", args.command], {
      cwd: args.cwd,
      env,
      stdio: ["ignore", "pipe", "pipe"],
      // A session and process group of its own, so that the deadline stops
      // everything the command line started.
      detached: true,
    });

    const killGroup = () => {
      try {
        if (child.pid) process.kill(-child.pid, "SIGKILL");
      } catch {
        // already gone
      }
    };

    const finish = () => {
      if (settled) return;
      settled = true;
      clearTimeout(deadline);
      clearTimeout(drain);
      child.stdout?.destroy();
      child.stderr?.destroy();
      let text = out.text();
      const errText = err.text();
      if (errText !== "") {
        if (text !== "") text += "\n";
        text += errText;
      }
      if (timedOut) text += "\nCommand timed out after 60 seconds and was stopped.";
      else if (out.blank && err.blank) text = `(command finished, exit ${exitCode})`;
      resolve(capOutput(text));
    };

    let drain: NodeJS.Timeout | undefined;
    const deadline = setTimeout(() => {
      timedOut = true;
      exitCode = -1;
      killGroup();
    }, timeLimitMs);

    child.stdout.on("data", (c: Buffer) => out.add(c));
    child.stderr.on("data", (c: Buffer) => err.add(c));

    child.on("error", (e) => {
      if (settled) return;
      settled = true;
      clearTimeout(deadline);
      resolve(`Failed to run command: ${systemErrorText(e)}`);
    });

    child.on("exit", (code, signal) => {
      if (!timedOut) exitCode = code ?? (signal ? 128 + constants.signals[signal] : -1);
      // Programs left running in the background may hold the pipes open: read
      // what they print for a moment, then answer without them.
      drain = setTimeout(finish, timedOut ? 0 : SHELL_DRAIN_MS);
    });
    child.on("close", finish);
  });
}
