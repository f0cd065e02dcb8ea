// What the company switcher's menu entries do. The views only call these.
import type { Platform } from "../../platform/types";
import type { CompanyEntry, CompanyFiles, CompanyRegistry, StoreApi } from "../../store/storeTypes";
import type { CompanyDirectory } from "./companyDirectory";
import { bringForward, openCompanyWindow } from "./companyWindows";

export const DEFAULT_COMPANY_NAME = "New Company";

export interface CompanyContext {
  platform: Platform;
  store: StoreApi;
  files: CompanyFiles;
  directory: CompanyDirectory;
}

/** Whether a chosen company opens in a window of its own rather than in place. */
export function opensInOwnWindow(registry: CompanyRegistry | null): boolean {
  return !!registry && (registry.mode === "windows" || registry.switcherKeepRunning === true);
}

/** Shows the chosen company: this window, another window already showing it, a company window, or in place. */
export async function chooseCompany(ctx: CompanyContext, registry: CompanyRegistry | null, company: CompanyEntry): Promise<void> {
  if (company.id === ctx.files.currentCompanyId()) return;
  const showing = await ctx.directory.windowShowing(company.id);
  if (showing) {
    await bringForward(ctx.platform, showing);
    return;
  }
  if (opensInOwnWindow(registry)) await openCompanyWindow(ctx.platform, company);
  else await ctx.store.getState().switchCompany(company.id);
}

/**
 * Asks for a name and creates the company; null when the owner cancelled.
 * `ask` is the web view's text prompt (null when cancelled).
 */
export async function createCompanyNamed(
  ctx: CompanyContext,
  ask: (question: string, suggestion: string) => string | null,
): Promise<CompanyEntry | null> {
  const answer = ask("New company name:", DEFAULT_COMPANY_NAME);
  if (answer === null) return null;
  // A blank answer makes "New Company" (the registry's rule) under the default company name.
  return ctx.files.createCompany(answer);
}

/** Shows a newly created company as a chosen one would be (it is shown nowhere yet). */
export async function showNewCompany(ctx: CompanyContext, registry: CompanyRegistry | null, company: CompanyEntry): Promise<void> {
  if (opensInOwnWindow(registry)) await openCompanyWindow(ctx.platform, company);
  else await ctx.store.getState().switchCompany(company.id);
}

/**
 * After a confirmation, deletes the company this window shows and shows the
 * registry's active company instead. When another window already shows that
 * one, this window takes the first company shown nowhere else; when every
 * company is shown elsewhere, a company window closes, and the window "main"
 * takes the active company from the window that showed it.
 * Answers the registry after the deletion, or null when nothing was deleted.
 */
export async function deleteCurrentCompany(ctx: CompanyContext, name: string): Promise<CompanyRegistry | null> {
  const id = ctx.files.currentCompanyId();
  let yes = false;
  try {
    yes = await ctx.platform.dialog.ask(`Delete “${name}” and all its data? This can't be undone.`, { title: "Ormex", kind: "warning" });
  } catch {
    yes = false;
  }
  if (!yes) return null;
  const registry = await ctx.files.deleteCompany(id);
  if (registry.companies.some((c) => c.id === id)) return registry; // refused: the last company stays
  const target = registry.activeId || registry.companies[0]?.id || "";
  const elsewhere = await ctx.directory.shownElsewhere();
  if (!elsewhere.has(target)) {
    await ctx.store.getState().switchCompany(target);
    return registry;
  }
  const free = registry.companies.find((c) => !elsewhere.has(c.id));
  if (free) {
    await ctx.store.getState().switchCompany(free.id);
    return registry;
  }
  const own = ctx.platform.window.currentLabel();
  if (own !== "main") {
    await ctx.platform.window.close(own).catch(() => undefined);
    return registry;
  }
  const holder = await ctx.directory.windowShowing(target);
  if (holder) await ctx.platform.window.close(holder).catch(() => undefined);
  await ctx.store.getState().switchCompany(target);
  return registry;
}
