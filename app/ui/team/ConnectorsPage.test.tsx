// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";

import { newConnector } from "../../connectors";
import { makeConnectorKit, type ConnectorKit } from "../../connectors/testing/connectorKit";
import { installPlatform } from "../../platform";
import type { ConnectorRecord, ConnectorTool } from "../../store/model";
import { employee } from "../../store/testing/storeKit";
import { startEverythingServer, type EverythingServer } from "../../../tests/fixtures/mcp-http/everythingServer";
import { WindowStoreProvider } from "../shell";
import { ConnectorsPage } from "./ConnectorsPage";

let everything: EverythingServer;
beforeAll(async () => {
  everything = await startEverythingServer();
});
afterAll(async () => {
  await everything.close();
});

let kit: ConnectorKit;
afterEach(async () => {
  await kit?.close();
});

async function open(over: Parameters<typeof makeConnectorKit>[0] = {}) {
  kit = await makeConnectorKit(over);
  installPlatform(kit.platform);
  render(<ConnectorsPage />, { wrapper: ({ children }) => <WindowStoreProvider store={kit.store}>{children}</WindowStoreProvider> });
}

const tool = (name: string, over: Partial<ConnectorTool> = {}): ConnectorTool => ({ name, description: `${name} does things`, inputSchema: {}, readOnly: false, ...over });
const card = (id: string) => document.querySelector(`[data-connector="${id}"]`) as HTMLElement;
const cards = () => [...document.querySelectorAll("[data-connector]")] as HTMLElement[];
const statusOf = (el: HTMLElement) => el.querySelector("[data-connector-status]") as HTMLElement;
const connectors = () => kit.store.getState().data.connectors;
const button = (el: HTMLElement | Document, name: string | RegExp) => within(el as HTMLElement).getByRole("button", { name }) as HTMLButtonElement;
const menu = (el: HTMLElement, entry: string) => {
  fireEvent.click(within(el).getByRole("button", { name: "More" }));
  fireEvent.click(within(el).getByRole("menuitem", { name: entry }));
};

describe("ConnectorsPage", () => {
  it("explains how to begin with no connectors", async () => {
    await open();
    expect(screen.getByText("No connectors yet")).toBeTruthy();
    expect(screen.getByText(/^Add a remote MCP server by its URL \(e\.g\. https:\/\/mcp\.example\.com\/mcp\)/)).toBeTruthy();
  });

  it("adds a remote connector from the editor, lists its tools at once, and switches tools off", async () => {
    await open();
    fireEvent.click(button(document, /Add connector/));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Add connector")).toBeTruthy();
    const save = button(dialog, "Add & connect");
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "  Everything " } });
    fireEvent.change(within(dialog).getByLabelText("Server URL"), { target: { value: "everything.test/mcp" } });
    expect(save.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText("Server URL"), { target: { value: ` ${everything.url} ` } });
    fireEvent.click(save);

    expect(screen.queryByRole("dialog")).toBeNull();
    const [record] = connectors();
    expect([record.name, record.url, record.transport]).toEqual(["Everything", everything.url, "http"]);
    expect(kit.activity()).toContain("Added the Everything connector");
    await waitFor(() => expect(statusOf(card(record.id)).textContent).toMatch(/^● Connected · \d+ tools$/), { timeout: 15_000 });
    expect(statusOf(card(record.id)).style.color).toBe("var(--green)");

    const listed = connectors()[0].tools;
    expect(listed.length).toBeGreaterThan(1);
    const toggle = button(card(record.id), new RegExp(`Tools \\(${listed.length} of ${listed.length} enabled\\)`));
    fireEvent.click(toggle);
    fireEvent.click(within(card(record.id)).getByLabelText(listed[0].title || listed[0].name));
    expect(connectors()[0].disabledTools).toEqual([listed[0].name]);
    expect(toggle.textContent).toBe(`▾ Tools (${listed.length - 1} of ${listed.length} enabled)`);
  }, 30_000);

  it("adds every server of a pasted config in name order and lists them all; a bad paste adds nothing", async () => {
    await open();
    fireEvent.click(button(document, "Paste config…"));
    let dialog = screen.getByRole("dialog");
    const area = within(dialog).getByLabelText("Connector config");
    expect((area as HTMLTextAreaElement).placeholder.split("\n")).toHaveLength(5);
    // Every pasted command starts at once: the dialog warns as the editor does.
    expect(dialog.textContent).toContain("Ormex starts this program on your computer and talks to it directly. Only add commands you trust.");
    expect(button(dialog, "Add").disabled).toBe(true);
    fireEvent.change(area, { target: { value: "{not json" } });
    fireEvent.click(button(dialog, "Add"));
    expect(within(dialog).getByRole("alert").textContent).toBe("That isn't valid JSON.");
    expect(connectors()).toEqual([]);

    const config = { mcpServers: { zeta: { url: everything.url }, alpha: { url: everything.url, headers: { "X-Team": "ops" } } } };
    fireEvent.change(area, { target: { value: JSON.stringify(config) } });
    fireEvent.click(button(dialog, "Add"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(connectors().map((c) => c.name)).toEqual(["alpha", "zeta"]);
    expect(connectors()[0].headers).toEqual({ "X-Team": "ops" });
    await waitFor(() => expect(cards().map((c) => statusOf(c).textContent)).toEqual([expect.stringMatching(/^● Connected/), expect.stringMatching(/^● Connected/)]), {
      timeout: 15_000,
    });
    dialog = document.body;
    expect(dialog.textContent).not.toContain("No connectors yet");
  }, 30_000);

  it("shows the stored outcome of the last listing, and a connector that is off", async () => {
    const ready = { ...newConnector("Docs"), url: "https://docs.test/mcp", tools: [tool("read"), tool("write")], disabledTools: ["write"] };
    const failed = { ...newConnector("Broken"), url: "https://broken.test/mcp", lastError: "HTTP 500" };
    const off = { ...newConnector("Off"), url: "https://off.test/mcp", enabled: false, tools: [tool("a")] };
    await open({ data: { connectors: [ready, failed, off] } });
    expect([statusOf(card(ready.id)).textContent, statusOf(card(ready.id)).style.color]).toEqual(["● Ready · 2 tools", "var(--green)"]);
    expect([statusOf(card(failed.id)).textContent, statusOf(card(failed.id)).style.color]).toEqual(["● Error: HTTP 500", "var(--danger)"]);
    expect([statusOf(card(off.id)).textContent, statusOf(card(off.id)).style.color]).toEqual(["● Turned off", "var(--text-dim)"]);
    expect(button(card(off.id), "Refresh").disabled).toBe(true);
    expect(button(card(failed.id), "Connect").disabled).toBe(false);
  });

  it("turns a connector off (disconnecting it) and on again", async () => {
    const c = { ...newConnector("Docs"), url: "https://docs.test/mcp", tools: [tool("read")] };
    await open({ data: { connectors: [c] } });
    act(() => kit.layer.setConnectorStatus(c.id, { kind: "connected", tools: 1 }));
    fireEvent.click(within(card(c.id)).getByLabelText("On"));
    expect(connectors()[0].enabled).toBe(false);
    expect(kit.layer.getConnectorStatus(c.id)).toEqual({ kind: "idle" });
    expect(statusOf(card(c.id)).textContent).toBe("● Turned off");
    fireEvent.click(within(card(c.id)).getByLabelText("On"));
    expect(connectors()[0].enabled).toBe(true);
  });

  it("removes a connector only after a yes", async () => {
    const c = { ...newConnector("Docs"), url: "https://docs.test/mcp" };
    await open({ data: { connectors: [c] } });
    kit.platform.host.dialogAnswers.push(false);
    menu(card(c.id), "Remove");
    await waitFor(() => expect(kit.platform.host.dialogCalls).toHaveLength(1));
    expect(kit.platform.host.dialogCalls[0]).toMatchObject({ kind: "ask", text: "Remove Docs? Agents lose access to its tools." });
    expect(connectors()).toHaveLength(1);

    kit.platform.host.dialogAnswers.push(true);
    menu(card(c.id), "Remove");
    await waitFor(() => expect(connectors()).toEqual([]));
    expect(kit.activity()).toContain("Removed the Docs connector");
  });

  it("sets who may use a connector and shortens a long list of names", async () => {
    const ann = employee("Annabelle Featherstonehaugh");
    const max = employee("Maximilian Worthington");
    const cy = employee("Cy");
    const c = { ...newConnector("Docs"), url: "https://docs.test/mcp" };
    await open({ data: { connectors: [c], employees: [ann, max, cy] } });
    const access = () => within(card(c.id)).getByRole("button", { name: /Access:/ });
    expect(access().textContent).toBe(" Access: All employees");
    fireEvent.click(access());
    fireEvent.click(within(card(c.id)).getByLabelText(max.name));
    expect(connectors()[0].allowedEmployeeIDs).toEqual([max.id]);
    fireEvent.click(within(card(c.id)).getByLabelText(ann.name));
    expect(access().textContent).toBe(" Access: 2 employees");
    fireEvent.click(within(card(c.id)).getByLabelText(ann.name));
    fireEvent.click(within(card(c.id)).getByLabelText(max.name));
    expect(access().textContent).toBe(" Access: Nobody");
    fireEvent.click(within(card(c.id)).getByLabelText("All employees"));
    expect(connectors()[0].allowedEmployeeIDs).toBeNull();
  });

  it("runs the access menu from the keyboard: menu roles, arrows, Escape back to its button", async () => {
    const ann = employee("Ann");
    const c = { ...newConnector("Docs"), url: "https://docs.test/mcp" };
    await open({ data: { connectors: [c], employees: [ann] } });
    const access = within(card(c.id)).getByRole("button", { name: /Access:/ });
    access.focus();
    fireEvent.click(access);
    const all = within(card(c.id)).getByRole("menuitemradio", { name: "All employees" });
    expect([document.activeElement, all.getAttribute("aria-checked")]).toEqual([all, "true"]);
    fireEvent.keyDown(all, { key: "ArrowDown" });
    const only = within(card(c.id)).getByRole("menuitemcheckbox", { name: "Ann" });
    expect(document.activeElement).toBe(only);
    fireEvent.click(only);
    expect(only.getAttribute("aria-checked")).toBe("true");
    fireEvent.keyDown(only, { key: "Escape" });
    expect(within(card(c.id)).queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(access);
    expect(connectors()[0].allowedEmployeeIDs).toEqual([ann.id]);
  });

  it("takes back an always-allow and changes the approval policy", async () => {
    const c = { ...newConnector("Docs"), url: "https://docs.test/mcp", tools: [tool("read", { readOnly: true }), tool("write")], alwaysAllowTools: ["write"] };
    await open({ data: { connectors: [c] } });
    fireEvent.change(within(card(c.id)).getByLabelText("Ask me first"), { target: { value: "always" } });
    fireEvent.click(button(card(c.id), /Tools \(2 of 2 enabled\)/));
    expect(within(card(c.id)).getByText("read-only")).toBeTruthy();
    fireEvent.click(button(card(c.id), "always allowed ✕"));
    expect(connectors()[0]).toMatchObject({ approval: "always", alwaysAllowTools: [], disabledTools: [] });
  });

  it("edits over the stored record: a new URL drops the sign-in, the rest of the record stays", async () => {
    const auth = { clientID: "c", registeredVia: "dcr", redirectURI: "http://localhost:33418/callback", authorizationEndpoint: "a", tokenEndpoint: "t", resource: "r", tokenAuthMethod: "none", accessToken: "secret-token" } as const;
    const c: ConnectorRecord = { ...newConnector("Docs"), url: "https://docs.test/mcp", auth, oauthClientID: "client-1", tools: [tool("read")] };
    await open({ data: { connectors: [c] } });
    menu(card(c.id), "Edit…");
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("Edit Docs")).toBeTruthy();
    // Advanced settings start open for a connector with a client id; the secret is a password field.
    expect((within(dialog).getByLabelText("OAuth Client Secret (optional)") as HTMLInputElement).type).toBe("password");
    fireEvent.change(within(dialog).getByLabelText("Custom headers (one per line)"), { target: { value: "Authorization: Bearer k\nbad line" } });

    // Stored meanwhile by a listing that was still running.
    act(() => kit.store.getState().updateConnector({ ...kit.record(c.id)!, tools: [tool("read"), tool("search")] }));
    fireEvent.change(within(dialog).getByLabelText("Server URL"), { target: { value: everything.url } });
    fireEvent.click(button(dialog, "Save & reconnect"));

    const saved = kit.record(c.id)!;
    expect(saved).toMatchObject({ url: everything.url, auth: null, headers: { Authorization: "Bearer k" }, oauthClientID: "client-1" });
    expect(saved.tools.map((t) => t.name)).toEqual(["read", "search"]);
    // Then the new server is listed on a new session.
    await waitFor(() => expect(statusOf(card(c.id)).textContent).toMatch(/^● Connected · \d+ tools$/), { timeout: 15_000 });
  }, 30_000);

  it("saves a local server's command, arguments and environment and starts it", async () => {
    await open();
    fireEvent.click(button(document, /Add connector/));
    const dialog = screen.getByRole("dialog");
    fireEvent.click(within(dialog).getByRole("radio", { name: "Local (command)" }));
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Echo" } });
    expect(button(dialog, "Add & connect").disabled).toBe(true);
    const script = [
      `require("node:readline").createInterface({ input: process.stdin }).on("line", (l) => { const m = JSON.parse(l); if (!("id" in m)) return;`,
      `const result = m.method === "tools/list" ? { tools: [{ name: "echo" }] } : { protocolVersion: "2025-11-25" };`,
      `process.stdout.write(JSON.stringify({ jsonrpc: "2.0", id: m.id, result }) + "\\n"); });`,
    ].join(" ");
    fireEvent.change(within(dialog).getByLabelText("Command"), { target: { value: ` ${process.execPath} ` } });
    fireEvent.change(within(dialog).getByLabelText("Arguments"), { target: { value: `-e '${script}'` } });
    fireEvent.change(within(dialog).getByLabelText("Environment variables (KEY=VALUE, one per line)"), { target: { value: "MODE=test\n" } });
    fireEvent.click(button(dialog, "Add & connect"));

    const [record] = connectors();
    expect([record.transport, record.command, record.args, record.env]).toEqual(["stdio", process.execPath, ["-e", script], { MODE: "test" }]);
    await waitFor(() => expect(statusOf(card(record.id)).textContent).toBe("● Connected · 1 tool"), { timeout: 15_000 });
  }, 30_000);
});
