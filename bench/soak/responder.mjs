// The model's side of the soak: answers every request from what it asks for,
// so any number of employees can work side by side without a script.
// Requests arrive in either wire format: Anthropic Messages (tool results
// come back as user messages of tool_result blocks) or chat completions.
//   triage (offers rate_complexity)  → rate it "low"
//   review (offers approve_task)     → read the copy, then approve
//   task work (prompt has a Task ID) → write a file and run a command, then
//                                      attach it, comment and finish
//   anything else (a chat)           → a short answer
// Each turn ends with a plain text once its tools have been used.

const usage = { input: 1200, output: 300 };

function toolNames(body) {
  return (body.tools ?? []).map((t) => t.function?.name ?? t.name);
}

function text(message) {
  const content = message?.content;
  if (typeof content === "string") return content;
  if (Array.isArray(content)) return content.map((b) => (typeof b?.text === "string" ? b.text : JSON.stringify(b))).join("\n");
  return JSON.stringify(content ?? "");
}

/** A message the owner or the app wrote (in the Messages format a tool's result is a user message too). */
function isPrompt(message) {
  if (message.role !== "user") return false;
  return !(Array.isArray(message.content) && message.content.some((b) => b?.type === "tool_result"));
}

/** The turn's own part of the conversation: from the last message the owner or the app wrote. */
function currentTurn(messages) {
  let start = messages.length - 1;
  while (start >= 0 && !isPrompt(messages[start])) start--;
  return { prompt: text(messages[start]), since: messages.slice(start + 1) };
}

/** The answer step for one recorded request (a step of the fake provider). */
export function answer(request) {
  const body = request.body ?? {};
  const messages = body.messages ?? [];
  const tools = toolNames(body);
  const { prompt, since } = currentTurn(messages);
  const done = since.filter((m) => m.role === "assistant").length;
  const reply = (content) => ({ kind: "reply", usage, ...content });

  if (tools.includes("rate_complexity")) {
    return reply({ toolCalls: [{ name: "rate_complexity", args: { level: "medium" } }] });
  }
  if (tools.includes("approve_task")) {
    const copy = /review-files\/[^\s"\\]+/.exec(prompt)?.[0];
    if (done === 0 && copy) return reply({ text: "Reading it.", toolCalls: [{ name: "read_file", args: { path: copy } }] });
    if (done <= 1) return reply({ toolCalls: [{ name: "approve_task", args: { note: "Looks right." } }] });
    return reply({ text: "Review complete." });
  }
  const key = /Task ID: (\S+)/.exec(prompt)?.[1];
  if (key) {
    const file = `out/${key}.md`;
    if (done === 0) {
      return reply({
        text: "Writing it.",
        toolCalls: [
          { name: "write_file", args: { path: file, content: `# ${key}\n\n${"Findings and figures. ".repeat(40)}` } },
          { name: "run_command", args: { command: `wc -c < ${file}` } },
        ],
      });
    }
    if (done === 1) {
      return reply({
        text: "Delivered.",
        toolCalls: [
          { name: "attach_file_to_task", args: { task: key, path: file } },
          { name: "add_task_comment", args: { task: key, comment: `Wrote ${file}.` } },
          { name: "update_task_status", args: { task: key, status: "done" } },
        ],
      });
    }
    return reply({ text: "Finished." });
  }
  return reply({ text: "Noted — I'll keep that in mind for the next task." });
}
