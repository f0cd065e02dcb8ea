// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen } from "@testing-library/react";

import type { ApprovalAnswer, ApprovalRequest } from "../../store/model";
import { employee, seed } from "../../store/testing/storeKit";
import { ApprovalBar } from "./ApprovalBar";
import { makeShellKit, type ShellKit, type ShellWindow } from "../testing/screenKit";

let k: ShellKit;
let w: ShellWindow;
beforeEach(async () => {
  k = await makeShellKit();
  w = k.window();
  seed(w.store, { employees: [employee("Ada"), employee("Bo")] });
});
afterEach(async () => {
  cleanup();
  await k.dispose();
});

type Ask = Omit<ApprovalRequest, "id" | "createdAt">;
const terminal = (employeeID: string, detail: string): Ask => ({ kind: "terminal", employeeID, taskID: null, title: "Run a terminal command", detail });
const connector = (employeeID: string): Ask => ({
  kind: "connector",
  employeeID,
  taskID: null,
  title: "GitHub: create_issue",
  detail: '{"title":"x"}',
  connectorID: "c1",
  toolName: "create_issue",
});

function ask(request: Ask): Promise<ApprovalAnswer> {
  let answer!: Promise<ApprovalAnswer>;
  act(() => {
    answer = w.store.getState().requestApproval(request);
  });
  return answer;
}

const bar = () => screen.queryByRole("alert");

describe("the approval bar", () => {
  it("shows nothing without requests, then the oldest with the count of the others", async () => {
    k.render(w, <ApprovalBar />);
    expect(bar()).toBeNull();
    const first = ask(terminal("emp-ada", "ls -la"));
    ask(connector("emp-bo"));
    ask(terminal("emp-bo", "pwd"));
    expect(bar()!.textContent).toContain("Ada asks for approval: Run a terminal command");
    expect(screen.getByText("+2 more waiting")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Always allow Ada" }).className).toBe("primary nowrap no-shrink");

    fireEvent.click(screen.getByRole("button", { name: "Allow once" }));
    await expect(first).resolves.toBe("allowOnce");
    expect(bar()!.textContent).toContain("Bo asks for approval: GitHub: create_issue");
    expect(screen.getByText("+1 more waiting")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Always allow this tool" })).toBeTruthy();
  });

  it.each([
    ["Deny", "deny"],
    ["Allow once", "allowOnce"],
    ["Always allow Ada", "alwaysAllow"],
  ])("%s answers %s and the bar moves on", async (label, expected) => {
    k.render(w, <ApprovalBar />);
    const answer = ask(terminal("emp-ada", "make"));
    fireEvent.click(screen.getByRole("button", { name: label }));
    await expect(answer).resolves.toBe(expected);
    expect(bar()).toBeNull();
    expect(w.store.getState().approvals).toEqual([]);
  });

  it("names a deleted employee 'An employee' and keeps a long command's lines", () => {
    k.render(w, <ApprovalBar />);
    const command = "for f in *.log; do\n  gzip \"$f\"\ndone\n" + "echo done\n".repeat(40);
    ask(terminal("emp-gone", command));
    expect(bar()!.textContent).toContain("An employee asks for approval: Run a terminal command");
    expect(screen.getByRole("button", { name: "Always allow An employee" })).toBeTruthy();
    expect(screen.queryByText(/more waiting/)).toBeNull();
    const pre = bar()!.querySelector("pre")!;
    expect(pre.textContent).toBe(command);
    expect(pre.className).toBe("approval-detail");
  });

  it("moves on when a request is answered elsewhere (the automatic denial, a stop)", async () => {
    k.render(w, <ApprovalBar />);
    const first = ask(terminal("emp-ada", "one"));
    ask(terminal("emp-bo", "two"));
    act(() => w.store.getState().denyApprovals("emp-ada"));
    await expect(first).resolves.toBe("deny");
    expect(bar()!.textContent).toContain("Bo asks for approval");
    expect(screen.queryByText(/more waiting/)).toBeNull();
  });
});
