// @vitest-environment jsdom
import { fireEvent, screen, within } from "@testing-library/react";

import { employee } from "../../store/testing/storeKit";
import type { ChatMessage } from "../../store/model";
import { EmployeesPage } from "./EmployeesPage";
import { inStore, settle, teamKit, type TeamKit } from "../testing/screenKit";

let t: TeamKit;
afterEach(async () => {
  await t?.dispose();
});

const chat = (text: string): ChatMessage[] => [{ id: text, role: "assistant", text, date: "2026-03-01T10:00:00.000Z" }];
const row = (id: string) => document.querySelector(`[data-employee-row="${id}"]`) as HTMLElement;
const menuItem = (label: string) => {
  fireEvent.click(screen.getByTitle("Bulk actions"));
  fireEvent.click(screen.getByRole("menuitem", { name: label }));
};

const ada = employee("Ada", { routingEnabled: true, mediumProvider: "openai", backupEnabled: true, backupProvider: "openai", backupModel: "gpt-5" });
const bob = employee("Bob", { status: "terminated", provider: "gemini", modelID: "gemini-2.5-pro" });
const cy = employee("Cy", { status: "paused" });

describe("EmployeesPage", () => {
  it("tells an empty company how to begin", async () => {
    t = await teamKit();
    t.show(<EmployeesPage />);
    expect(screen.getByText("Nobody hired yet")).toBeTruthy();
    expect(screen.getByText(/^Click Hire to create an AI employee\./)).toBeTruthy();
  });

  it("lists everyone in hire order with model, working chip, unread pill and busy mark", async () => {
    t = await teamKit({ employees: [ada, bob, cy] });
    t.store.setState({ unread: { [bob.id]: 3 } });
    t.show(<EmployeesPage />);
    inStore(() => t.store.getState().setBusy(ada.id, true, "backup: OpenAI/gpt-5"));

    expect([...document.querySelectorAll("[data-employee-row]")].map((r) => r.getAttribute("data-employee-row"))).toEqual([ada.id, bob.id, cy.id]);
    expect(within(row(ada.id)).getByText("⚡ using backup: OpenAI/gpt-5")).toBeTruthy();
    expect(within(row(ada.id)).getByText("⚙️")).toBeTruthy();
    expect(row(bob.id).querySelector(".modelbadge")!.textContent).toBe("Gemini · gemini-2.5-pro");
    expect(row(bob.id).querySelector("[data-unread]")!.textContent).toBe("3");
    expect(screen.getByText("Pick someone from the list to chat, review skills, or edit their profile.")).toBeTruthy();

    // Opening Bob's chat reads it.
    fireEvent.click(row(bob.id));
    expect(t.store.getState().selectedEmployeeID).toBe(bob.id);
    expect(row(bob.id).className).toBe("emp-row sel");
    expect(row(bob.id).querySelector("[data-unread]")).toBeNull();
    expect(t.store.getState().currentChat).toBe(bob.id);
  });

  it("pauses and resumes everyone, terminated employees included, and changes only the status", async () => {
    t = await teamKit({ employees: [ada, bob, cy] });
    t.show(<EmployeesPage />);
    menuItem("Pause all employees");
    expect(t.data().employees.map((e) => e.status)).toEqual(["paused", "paused", "paused"]);
    expect(screen.queryByRole("menu")).toBeNull();
    menuItem("Resume all employees");
    expect(t.data().employees.map((e) => e.status)).toEqual(["active", "active", "active"]);
    expect(t.data().employees[0]).toEqual({ ...ada, status: "active" });
  });

  it("changes everyone's main model and keeps their tiers and backups", async () => {
    t = await teamKit({ employees: [ada, bob, cy] });
    t.show(<EmployeesPage />);
    menuItem("Change model for everyone…");
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Sets the main model for all 3 employees. Individual routing/backup settings are kept.")).toBeTruthy();
    expect((within(dialog).getByLabelText("Model") as HTMLInputElement).value).toBe("claude-sonnet-5");
    fireEvent.change(within(dialog).getByLabelText("Provider"), { target: { value: "ollama" } });
    expect((within(dialog).getByLabelText("Model") as HTMLInputElement).value).toBe("llama3.1");
    // A blank model is never applied.
    const apply = within(dialog).getByRole("button", { name: "Apply to all" }) as HTMLButtonElement;
    fireEvent.change(within(dialog).getByLabelText("Model"), { target: { value: "  " } });
    expect(apply.disabled).toBe(true);
    fireEvent.click(apply);
    expect(t.data().employees.map((e) => e.modelID)).toEqual([ada.modelID, bob.modelID, cy.modelID]);
    fireEvent.change(within(dialog).getByLabelText("Model"), { target: { value: "llama3.1" } });
    expect(apply.disabled).toBe(false);
    fireEvent.click(apply);

    expect(screen.queryByRole("dialog")).toBeNull();
    expect(t.data().employees.map((e) => `${e.provider}/${e.modelID}/${e.status}`)).toEqual(["ollama/llama3.1/active", "ollama/llama3.1/terminated", "ollama/llama3.1/paused"]);
    expect(t.data().employees[0]).toMatchObject({ routingEnabled: true, mediumProvider: "openai", backupProvider: "openai", backupModel: "gpt-5" });
  });

  it("clears every chat and unread count only after a yes", async () => {
    t = await teamKit({ employees: [ada, bob], conversations: { [ada.id]: chat("a"), [bob.id]: chat("b") } });
    t.store.setState({ unread: { [ada.id]: 1, [bob.id]: 2 } });
    t.show(<EmployeesPage />);

    t.answer(false);
    menuItem("Clear all chats…");
    await settle();
    expect(t.dialogs("ask")).toEqual(["Clear chat history for all employees? Skills, memory, tasks, and the activity log are kept."]);
    expect(Object.keys(t.data().conversations)).toHaveLength(2);
    expect(document.querySelectorAll("[data-unread]")).toHaveLength(2);

    t.answer(true);
    menuItem("Clear all chats…");
    await settle();
    expect(t.data().conversations).toEqual({});
    expect(document.querySelectorAll("[data-unread]")).toHaveLength(0);
  });

  it("hires through the editor, then shows the new employee; the editor stays while the selection moves", async () => {
    t = await teamKit({ employees: [ada] });
    t.show(<EmployeesPage />);
    fireEvent.click(screen.getByRole("button", { name: "Hire" }));
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Nia" } });
    fireEvent.click(row(ada.id));
    expect(t.store.getState().selectedEmployeeID).toBe(ada.id);
    // A second Hire keeps the form as typed.
    fireEvent.click(screen.getAllByRole("button", { name: "Hire" })[0]);
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Nia");

    fireEvent.click(screen.getAllByRole("button", { name: "Hire" })[1]);
    const nia = t.data().employees[1];
    expect(t.store.getState().selectedEmployeeID).toBe(nia.id);
    expect(document.querySelector("[data-employee-editor]")).toBeNull();
    expect(document.querySelector(`[data-chat-panel="${nia.id}"]`)).toBeTruthy();
  });

  it("opens the editor on the selected employee and replaces it with a fresh hire form on Hire", async () => {
    t = await teamKit({ employees: [ada] });
    t.store.getState().setSelectedEmployee(ada.id);
    t.show(<EmployeesPage />);
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Edit Ada");
    fireEvent.click(screen.getAllByRole("button", { name: "Hire" })[0]);
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Hire an employee");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(document.querySelector(`[data-chat-panel="${ada.id}"]`)).toBeTruthy();
  });
});
