// The owner's side of the soak: the company it sets up and the work it hands
// out. Both run against a company store's state, in the page (sent as source
// through WebDriver, so each function is whole in itself) or in Node.

/**
 * N employees and a reviewer, spread over two providers that speak the two
 * wire formats: odd employees and the reviewer on Anthropic (Messages), even
 * ones on the local Ollama server (chat completions), both answered by the
 * fake provider: its Ollama address is a company setting, Anthropic's a build
 * setting of the run's build (run.sh) or of the Node run (page.ts).
 */
export function setupCompany(s, ollamaBaseURL, count) {
  s.updateSettings({ ollamaBaseURL, anthropicKey: "sk-ant-soak", reviewMode: "reviewer", reviewerID: "rev-1", maxReviewRounds: 2 });
  const base = { title: "Analyst", department: "Research", emoji: "🧑", colorHex: "#5B8DEF", managerID: null,
                 persona: "", status: "active", allowFiles: true, allowShell: true, learningEnabled: false,
                 monthlyBudget: 0, monthlySpend: {}, monthlyTokens: {}, memoryNotes: [], createdAt: new Date().toISOString() };
  const anthropic = { provider: "anthropic", modelID: "claude-sonnet-5" };
  const ollama = { provider: "ollama", modelID: "llama3.1" };
  for (let i = 1; i <= count; i++) {
    s.addEmployee({ ...base, ...(i % 2 === 1 ? anthropic : ollama), id: "emp-" + i, name: "Worker " + i, routingEnabled: true });
  }
  s.addEmployee({ ...base, ...anthropic, id: "rev-1", name: "Rita", title: "Reviewer", allowShell: false, routingEnabled: true });
}

/**
 * Gives every employee with nothing open a new task, the reviewer included
 * (her own work races the reviews handed to her); chats, when `chat`, with
 * one idle employee, every other time with the reviewer whether she is idle
 * or not. A task waiting for its review is still open, so the work is back
 * to back and the reviewer's queue stays as long as the team; one left
 * waiting for the owner (a review that did not happen, a block) stops
 * counting once it has not moved for `staleMs`, so one such task does not
 * idle its employee for the rest of the run.
 */
export function feed(s, count, chat, round, staleMs = 120000) {
  const queued = new Set(Object.values(s.reviewQueue).flat());
  const stale = Date.now() - staleMs;
  const isOpen = (t) => t.status === "backlog" || t.status === "inProgress" ||
    ((t.status === "review" || t.status === "blocked") && (queued.has(t.id) || Date.parse(t.updatedAt) > stale));
  const open = new Set(s.data.tasks.filter(isOpen).map((t) => t.assigneeID));
  const ids = [];
  for (let i = 1; i <= count; i++) ids.push("emp-" + i);
  ids.push("rev-1");
  let started = 0;
  for (const id of ids) {
    if (open.has(id)) continue;
    const now = new Date().toISOString();
    const who = id === "rev-1" ? "r" : id.slice(4);
    s.addTask({ id: "soak-" + round + "-" + who, number: 0, title: "Research item " + round + "." + who,
                details: "Collect the figures and write them up.", status: "backlog", priority: "medium",
                assigneeID: id, projectID: null, parentTaskID: null, comments: [], history: [], attachments: [],
                createdAt: now, updatedAt: now }, "You", true);
    started++;
  }
  let chatted = false;
  if (chat) {
    const idle = s.data.employees.find((e) => e.id.startsWith("emp-") && !s.busy[e.id] && !open.has(e.id));
    const to = round % 4 === 0 ? "rev-1" : idle?.id;
    if (to) {
      s.sendMessage(to, "How is the research going? (" + round + ")");
      chatted = true;
    }
  }
  const tasks = s.data.tasks;
  return { started, chatted, tasks: tasks.length, done: tasks.filter((t) => t.status === "done").length };
}
