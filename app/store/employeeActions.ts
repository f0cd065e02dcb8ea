// The staff and their chats: hiring, changing and removing employees, spend per
// local month with the budget pause, the rate-limit pause and its resume, chat
// lines and unread counts, and the owner's chat message.
import { mentionedEmployees, monthKeyOf, type EmployeeRecord } from "./model";
import { dollars } from "./money";
import { notifyOwner } from "./ownerNotice";
import { byId, changeData, fireHook, replaceRecord } from "./records";
import { parseTime } from "./schedule";
import type { CompanyStoreActions, GetState, SetState, StoreEnv } from "./storeTypes";

export type EmployeeActionName =
  | "markChatRead"
  | "totalUnread"
  | "setRateLimited"
  | "resumeRateLimited"
  | "addEmployee"
  | "updateEmployee"
  | "removeEmployee"
  | "appendMessage"
  | "clearConversation"
  | "recordSpend"
  | "sendMessage"
  | "clearAllConversations";

/** A metered amount that is not a finite, non-negative number counts as nothing: one NaN would void the month's budget check. */
function meterAmount(value: number): number {
  return Number.isFinite(value) && value > 0 ? value : 0;
}

export function createEmployeeActions(set: SetState, get: GetState, env: StoreEnv): Pick<CompanyStoreActions, EmployeeActionName> {
  const actions: Pick<CompanyStoreActions, EmployeeActionName> = {
    addEmployee(employee) {
      changeData(set, (d) => ({ employees: [...d.employees, employee] }));
      get().log("employee", employee.id, `Hired ${employee.name} as ${employee.title}`);
      get().persist();
    },

    updateEmployee(employee) {
      changeData(set, (d) => ({ employees: replaceRecord(d.employees, employee.id, () => employee) }));
      get().persist();
    },

    removeEmployee(employeeId) {
      // Stop it first: its waiting approvals are denied and its running turn is
      // cancelled, so nothing of it keeps spending once it is off the books.
      if (byId(get().data.employees, employeeId)) get().requestCancelWork(employeeId);
      changeData(set, (d) => {
        const conversations = { ...d.conversations };
        delete conversations[employeeId];
        return { employees: d.employees.filter((e) => e.id !== employeeId), conversations };
      });
      get().persist();
    },

    recordSpend(employeeId, usd, tokens) {
      const employee = byId(get().data.employees, employeeId);
      if (!employee) {
        get().persist();
        return;
      }
      const key = monthKeyOf(env.now());
      const spend = { ...(employee.monthlySpend ?? {}) };
      const used = { ...(employee.monthlyTokens ?? {}) };
      spend[key] = (spend[key] ?? 0) + meterAmount(usd);
      used[key] = (used[key] ?? 0) + meterAmount(tokens);
      const metered: EmployeeRecord = { ...employee, monthlySpend: spend, monthlyTokens: used };
      changeData(set, (d) => ({ employees: replaceRecord(d.employees, employeeId, () => metered) }));

      const budget = metered.monthlyBudget;
      if (typeof budget === "number" && budget > 0 && spend[key] >= budget && metered.status === "active") {
        get().updateEmployee({ ...metered, status: "paused" });
        notifyOwner(env, get().data, `${metered.name} paused`, `Hit the monthly budget of ${dollars(budget)}`);
      }
      get().persist();
    },

    setRateLimited(employeeId, until, taskId) {
      const employee = byId(get().data.employees, employeeId);
      if (!employee) {
        get().persist();
        return;
      }
      get().updateEmployee({ ...employee, rateLimitedUntil: until, pendingTaskID: taskId ?? null });
    },

    resumeRateLimited() {
      const now = env.now().getTime();
      const ids = get()
        .data.employees.filter((e) => e.rateLimitedUntil)
        .map((e) => e.id);
      for (const id of ids) {
        // Read again: a task started for an earlier employee may have changed this one.
        const employee = byId(get().data.employees, id);
        if (!employee?.rateLimitedUntil) continue;
        // An unreadable end time would hold the employee's work back for ever.
        const until = parseTime(employee.rateLimitedUntil);
        if (until && until.getTime() > now) continue;
        const pending = employee.pendingTaskID ?? null;
        get().updateEmployee({ ...employee, rateLimitedUntil: null, pendingTaskID: null });
        const outcome = pending ? get().startWorkIfPossible(pending) : null;
        // Tasks queued behind the pending one wait for this moment: when it does
        // not take the employee (finished, deleted, handed to someone else), no
        // turn end would ever serve them.
        // A paused employee keeps its queue for when it works again.
        const tookEmployee = outcome !== null && outcome.kind !== "none" && outcome.employeeId === id;
        const free = !get().busy[id] && byId(get().data.employees, id)?.status === "active";
        if (!tookEmployee && free) get().processQueue(id);
      }
    },

    appendMessage(employeeId, message) {
      if (!byId(get().data.employees, employeeId)) {
        get().persist();
        return;
      }
      if (message.role !== "user" && get().currentChat !== employeeId) {
        set((s) => ({ unread: { ...s.unread, [employeeId]: (s.unread[employeeId] ?? 0) + 1 } }));
      }
      changeData(set, (d) => ({ conversations: { ...d.conversations, [employeeId]: [...(d.conversations[employeeId] ?? []), message] } }));
      get().persist();
    },

    clearConversation(employeeId) {
      changeData(set, (d) => {
        if (!(employeeId in d.conversations)) return {};
        const conversations = { ...d.conversations };
        delete conversations[employeeId];
        return { conversations };
      });
      get().persist();
    },

    clearAllConversations() {
      set((s) => ({ data: { ...s.data, conversations: {} }, unread: {} }));
      get().persist();
    },

    markChatRead(employeeId) {
      set((s) => ({ currentChat: employeeId, unread: { ...s.unread, [employeeId]: 0 } }));
    },

    totalUnread() {
      let sum = 0;
      for (const n of Object.values(get().unread)) sum += n;
      return sum;
    },

    sendMessage(employeeId, text) {
      const employee = byId(get().data.employees, employeeId);
      if (!employee) return;
      const store = env.store();
      fireHook(() => env.hooks.runAgentTurn(store, employeeId, text));
      for (const mentioned of mentionedEmployees(text, get().data.employees)) {
        if (mentioned.id === employeeId) continue;
        fireHook(() => env.hooks.answerChatMention(store, mentioned.id, "You", text, employee.name));
      }
    },
  };
  return actions;
}
