// @vitest-environment jsdom
import { cleanup, fireEvent, waitFor, within } from "@testing-library/react";

import { companyFilesOf } from "../../store/companyStore";
import type { CompanyEntry } from "../../store/storeTypes";
import { CompanySwitcher, type AskText } from "./CompanySwitcher";
import { makeShellKit, type ShellKit, type ShellWindow } from "../testing/screenKit";

let k: ShellKit;
beforeEach(async () => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
  k = await makeShellKit();
});
afterEach(async () => {
  cleanup();
  await k.dispose();
});

const files = (w: ShellWindow) => companyFilesOf(w.store);

/**
 * A window whose store has started, with the switcher shown. The switcher
 * reads the registry when shown, so companies made elsewhere come first.
 */
async function windowWithSwitcher(label = "main", company?: string, askText?: AskText, make: string[] = []) {
  const w = k.window(label, { company });
  await w.store.getState().init();
  const made: CompanyEntry[] = [];
  for (const name of make) made.push(await files(w).createCompany(name));
  const view = k.render(w, <CompanySwitcher askText={askText} />);
  const ui = within(view.container as HTMLElement);
  const trigger = () => ui.getByRole("button", { expanded: ui.queryByRole("menu") !== null });
  await waitFor(() => expect(trigger().textContent).not.toBe("Company▾"));
  const openMenu = async () => {
    if (!ui.queryByRole("menu")) fireEvent.click(trigger());
    return within(await ui.findByRole("menu"));
  };
  // The company rows stand above the separator, the actions below it.
  const items = async (part: "rows" | "actions") => {
    const menu = await openMenu();
    const line = menu.getByRole("separator");
    const above = (el: HTMLElement) => (el.compareDocumentPosition(line) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    return menu.getAllByRole("menuitem").filter((el) => above(el) === (part === "rows")).map((r) => r.textContent);
  };
  const rows = () => items("rows");
  return { w, ui, trigger, openMenu, rows, actions: () => items("actions"), view, made };
}

const windowsOf = () =>
  [...k.kit.host.windows.values()].map(({ label, title, url, focused }) => ({ label, title, url, focused }));

describe("the company switcher", () => {
  it("lists the companies and offers no deletion of the only one", async () => {
    const s = await windowWithSwitcher();
    const [only] = (await files(s.w).loadRegistry()).companies;
    expect(s.trigger().textContent).toBe(`${only.name}▾`);
    const menu = await s.openMenu();
    expect(menu.getByText("COMPANIES")).toBeTruthy();
    expect(await s.rows()).toEqual([`${only.name}current`]);
    expect(await s.actions()).toEqual([
      "＋ New company…",
      "Rename this company…",
      "App preferences…",
    ]);
    fireEvent.mouseLeave(s.ui.getByRole("menu"));
    expect(s.ui.queryByRole("menu")).toBeNull();
  });

  it("creates nothing when the prompt is cancelled, and 'New Company' from an empty answer, then shows it in place", async () => {
    const answers: Array<string | null> = [null, "   "];
    const asked: string[] = [];
    const s = await windowWithSwitcher("main", undefined, (q, suggestion) => {
      asked.push(`${q}|${suggestion}`);
      return answers.shift() ?? null;
    });
    fireEvent.click((await s.openMenu()).getByText("＋ New company…"));
    expect((await files(s.w).loadRegistry()).companies).toHaveLength(1);
    fireEvent.click((await s.openMenu()).getByText("＋ New company…"));
    await waitFor(() => expect(s.trigger().textContent).toBe("New Company▾"));
    const registry = await files(s.w).loadRegistry();
    expect(registry.companies.map((c) => c.name)).toContain("New Company");
    expect(s.w.store.getState().companyId).toBe(registry.companies.find((c) => c.name === "New Company")!.id);
    expect(asked).toEqual(["New company name:|New Company", "New company name:|New Company"]);
    expect(s.ui.queryByRole("menu")).toBeNull();
    expect(await s.rows()).toHaveLength(2);
    expect(windowsOf().map((w) => w.label)).toEqual(["main"]);
  });

  it("renames the current company, and keeps the old name for blanks", async () => {
    const s = await windowWithSwitcher();
    const rename = async (text: string) => {
      fireEvent.click((await s.openMenu()).getByText("Rename this company…"));
      const dialog = within(s.ui.getByRole("dialog", { name: "Rename company" }));
      const field = dialog.getByLabelText("Company name") as HTMLInputElement;
      fireEvent.change(field, { target: { value: text } });
      return { dialog, field };
    };
    const first = await rename("Acme Labs");
    fireEvent.click(first.dialog.getByRole("button", { name: "Save" }));
    expect(s.ui.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(s.trigger().textContent).toBe("Acme Labs▾"));

    const second = await rename("   ");
    expect(document.activeElement).toBe(second.field);
    fireEvent.keyDown(second.field, { key: "Enter" });
    await waitFor(async () => expect((await files(s.w).loadRegistry()).companies[0].name).toBe("Acme Labs"));
    expect(s.trigger().textContent).toBe("Acme Labs▾");

    await rename("Forgotten");
    fireEvent.click(s.ui.getByRole("button", { name: "Cancel" }));
    expect((await files(s.w).loadRegistry()).companies[0].name).toBe("Acme Labs");
  });

  it("in windows mode opens each company in its own window once, and marks the others 'open ↗'", async () => {
    const s = await windowWithSwitcher("main", undefined, undefined, ["Beta"]);
    const [beta] = s.made;
    fireEvent.click((await s.openMenu()).getByText("App preferences…"));
    const prefs = within(s.ui.getByRole("dialog", { name: "Company preferences" }));
    expect(prefs.getByRole("checkbox")).toBeTruthy();
    fireEvent.change(prefs.getByLabelText("When you have more than one company"), { target: { value: "windows" } });
    await waitFor(() => expect(prefs.queryByRole("checkbox")).toBeNull());
    expect(
      prefs.getByText("Each company opens in its own window and runs its agents independently. Closing a company's window pauses its agents."),
    ).toBeTruthy();
    expect((await files(s.w).loadRegistry()).mode).toBe("windows");
    fireEvent.click(s.ui.getByRole("dialog").parentElement!);

    expect((await s.rows())[1]).toBe("Betaopen ↗");
    fireEvent.click((await s.openMenu()).getByText("Beta"));
    await waitFor(() => expect(windowsOf()).toHaveLength(2));
    expect(windowsOf()[1]).toEqual({ label: `company-${beta.id}`, title: "Ormex — Beta", url: `index.html?company=${beta.id}`, focused: true });
    expect(k.kit.host.windows.get(`company-${beta.id}`)).toMatchObject({ width: 1180, height: 760, minWidth: 980, minHeight: 640 });

    await k.kit.platform.window.focus("main");
    fireEvent.click((await s.openMenu()).getByText("Beta"));
    await waitFor(() => expect(k.kit.host.windows.get(`company-${beta.id}`)!.focused).toBe(true));
    expect(windowsOf()).toHaveLength(2);
    expect(s.w.store.getState().companyId).not.toBe(beta.id);
  });

  it("from a company window, choosing the company of the window main focuses main", async () => {
    const main = await windowWithSwitcher("main", undefined, undefined, ["Beta"]);
    const alpha = main.w.store.getState().companyId;
    const [beta] = main.made;
    const other = await windowWithSwitcher(`company-${beta.id}`, beta.id);
    expect(other.trigger().textContent).toBe("Beta▾");
    k.kit.host.windows.set(`company-${beta.id}`, { label: `company-${beta.id}`, title: "Ormex — Beta", url: "", visible: true, focused: true, width: 1180, height: 760 });
    k.kit.host.windows.get("main")!.focused = false;

    const alphaName = (await files(main.w).loadRegistry()).companies.find((c) => c.id === alpha)!.name;
    fireEvent.click((await other.openMenu()).getByText(alphaName));
    await waitFor(() => expect(k.kit.host.windows.get("main")!.focused).toBe(true));
    expect(windowsOf().map((w) => w.label).sort()).toEqual([`company-${beta.id}`, "main"].sort());
    expect(other.w.store.getState().companyId).toBe(beta.id);
  });

  it("with 'Keep other companies running' the next choice opens a window instead of switching in place", async () => {
    const s = await windowWithSwitcher("main", undefined, undefined, ["Beta"]);
    const start = s.w.store.getState().companyId;
    const [beta] = s.made;
    fireEvent.click((await s.openMenu()).getByText("App preferences…"));
    const prefs = within(s.ui.getByRole("dialog", { name: "Company preferences" }));
    expect(prefs.getByText("Only the company you're viewing runs its agents; switching pauses the previous one. Lightest on resources.")).toBeTruthy();
    fireEvent.click(prefs.getByLabelText("Keep other companies running in the background"));
    await waitFor(() =>
      expect(prefs.getByText("Switching opens the company in its own window so the others keep working. Close a window to pause that company.")).toBeTruthy(),
    );
    expect(await files(s.w).loadRegistry()).toMatchObject({ mode: "switcher", switcherKeepRunning: true });
    fireEvent.click(s.ui.getByRole("dialog").parentElement!);

    fireEvent.click((await s.openMenu()).getByText("Beta"));
    await waitFor(() => expect(k.kit.host.windows.has(`company-${beta.id}`)).toBe(true));
    expect(s.w.store.getState().companyId).toBe(start);
  });

  it("in switcher mode shows the chosen company in place", async () => {
    const s = await windowWithSwitcher("main", undefined, undefined, ["Beta"]);
    const [beta] = s.made;
    fireEvent.click((await s.openMenu()).getByText("Beta"));
    await waitFor(() => expect(s.w.store.getState().companyId).toBe(beta.id));
    await waitFor(() => expect(s.trigger().textContent).toBe("Beta▾"));
    expect((await files(s.w).loadRegistry()).activeId).toBe(beta.id);
    expect(windowsOf().map((w) => w.label)).toEqual(["main"]);
  });

  it("deletes the current company after a yes, and shows the first remaining one", async () => {
    const s = await windowWithSwitcher("main", undefined, undefined, ["Beta", "Gamma"]);
    const first = s.w.store.getState().companyId;
    const firstName = (await files(s.w).loadRegistry()).companies[0].name;
    const [beta] = s.made;

    k.kit.host.dialogAnswers.push(false);
    fireEvent.click((await s.openMenu()).getByText("Delete this company…"));
    await waitFor(() => expect(k.kit.host.dialogCalls).toHaveLength(1));
    expect(k.kit.host.dialogCalls[0]).toMatchObject({ kind: "ask", text: `Delete “${firstName}” and all its data? This can't be undone.` });
    expect((await files(s.w).loadRegistry()).companies).toHaveLength(3);

    k.kit.host.dialogAnswers.push(true);
    fireEvent.click((await s.openMenu()).getByText("Delete this company…"));
    await waitFor(() => expect(s.w.store.getState().companyId).toBe(beta.id));
    const registry = await files(s.w).loadRegistry();
    expect(registry.activeId).toBe(beta.id);
    expect(registry.companies.map((c) => c.name)).toEqual(["Beta", "Gamma"]);
    expect(registry.companies.some((c) => c.id === first)).toBe(false);
    await waitFor(() => expect(s.trigger().textContent).toBe("Beta▾"));
  });

  it("a company window whose company is deleted takes a company that no other window shows", async () => {
    const main = await windowWithSwitcher("main", undefined, undefined, ["Beta", "Gamma"]);
    const [beta, gamma] = main.made;
    k.kit.host.windows.set(`company-${beta.id}`, { label: `company-${beta.id}`, title: "Ormex — Beta", url: "", visible: true, focused: true, width: 1180, height: 760 });
    const other = await windowWithSwitcher(`company-${beta.id}`, beta.id);
    k.kit.host.dialogAnswers.push(true);
    fireEvent.click((await other.openMenu()).getByText("Delete this company…"));
    await waitFor(() => expect(other.w.store.getState().companyId).toBe(gamma.id));
    expect(main.w.store.getState().companyId).not.toBe(gamma.id);
  });
});
