// The owner's side of the soak: the company it sets up and the work it hands
// out. Both run against a company store's state, in the page (sent as source
// through WebDriver, so each function is whole in itself) or in Node.

/** N employees and a reviewer, all on the local Ollama provider at `ollamaBaseURL`. */
export function setupCompany(s, ollamaBaseURL, count) {
  s.updateSettings({ ollamaBaseURL, reviewMode: "reviewer", reviewerID: "rev-1", maxReviewRounds: 2 });
  const base = { title: "Analyst", department: "Research", emoji: "🧑", colorHex: "#5B8DEF", managerID: null,
                 provider: "ollama", modelID: "llama3.1", persona: "", status: "active", allowFiles: true,
                 allowShell: true, learningEnabled: false, monthlyBudget: 0, monthlySpend: {}, monthlyTokens: {},
                 memoryNotes: [], createdAt: new Date().toISOString() };
  for (let i = 1; i <= count; i++) s.addEmployee({ ...base, id: "emp-" + i, name: "Worker " + i, routingEnabled: true });
  s.addEmployee({ ...base, id: "rev-1", name: "Rita", title: "Reviewer", allowShell: false });
}

/**
 * Gives every employee with nothing open a new task; chats with one idle
 * employee when `chat`. A task waiting for its review is still open, so the
 * work is back to back and the reviewer's queue stays as long as the team;
 * one left waiting for the owner (a review that did not happen, a block)
 * stops counting once it has not moved for `staleMs`, so one such task does
 * not idle its employee for the rest of the run.
 */
export function feed(s, count, chat, round, staleMs = 120000) {
  const queued = new Set(Object.values(s.reviewQueue).flat());
  const stale = Date.now() - staleMs;
  const isOpen = (t) => t.status === "backlog" || t.status === "inProgress" ||
    ((t.status === "review" || t.status === "blocked") && (queued.has(t.id) || Date.parse(t.updatedAt) > stale));
  const open = new Set(s.data.tasks.filter(isOpen).map((t) => t.assigneeID));
  let started = 0;
  for (let i = 1; i <= count; i++) {
    const id = "emp-" + i;
    if (open.has(id)) continue;
    const now = new Date().toISOString();
    s.addTask({ id: "soak-" + round + "-" + i, number: 0, title: "Research item " + round + "." + i,
                details: "Collect the figures and write them up.", status: "backlog", priority: "medium",
                assigneeID: id, projectID: null, parentTaskID: null, comments: [], history: [], attachments: [],
                createdAt: now, updatedAt: now }, "You", true);
    started++;
  }
  let chatted = false;
  if (chat) {
    const idle = s.data.employees.find((e) => e.id.startsWith("emp-") && !s.busy[e.id] && !open.has(e.id));
    if (idle) {
      s.sendMessage(idle.id, "How is the research going? (" + round + ")");
      chatted = true;
    }
  }
  const tasks = s.data.tasks;
  return { started, chatted, tasks: tasks.length, done: tasks.filter((t) => t.status === "done").length };
}
