// Company windows: one window per company, labelled "company-<id>", whose
// front end takes its company from the start page's `company` parameter.
import { APP_NAME, WINDOW_CREATED_EVENT } from "../../platform/constants";
import type { Platform } from "../../platform/types";
import type { CompanyEntry } from "../../store/storeTypes";

/** How long openCompanyWindow waits for the host to report the new window. */
export const WINDOW_CREATED_WAIT_MS = 1500;

export const companyWindowLabel = (companyId: string): string => `company-${companyId}`;

export const companyWindowURL = (companyId: string): string => `index.html?company=${encodeURIComponent(companyId)}`;

export const companyWindowTitle = (name: string): string => `${APP_NAME} — ${name}`;

/** Shows and focuses a window; failures are ignored (the window may have just closed). */
export async function bringForward(p: Platform, label: string): Promise<void> {
  await p.window.show(label).catch(() => undefined);
  await p.window.focus(label).catch(() => undefined);
}

/** Brings the company's window forward, or opens one; never fails. */
export async function openCompanyWindow(p: Platform, company: CompanyEntry): Promise<void> {
  const label = companyWindowLabel(company.id);
  try {
    if (await p.window.find(label)) {
      await bringForward(p, label);
      return;
    }
  } catch {
    // cannot tell: try to open it
  }

  let created = () => {};
  const appeared = new Promise<void>((resolve) => (created = resolve));
  let unlisten: (() => void) | null = null;
  try {
    unlisten = await p.events.listen<{ label?: unknown } | null>(WINDOW_CREATED_EVENT, (payload) => {
      if (payload?.label === label) created();
    });
  } catch {
    // no event service: the wait ends by time alone
  }
  const timer = setTimeout(created, WINDOW_CREATED_WAIT_MS);
  try {
    await p.window
      .create({
        label,
        url: companyWindowURL(company.id),
        title: companyWindowTitle(company.name),
        width: 1180,
        height: 760,
        minWidth: 980,
        minHeight: 640,
      })
      .catch(() => undefined);
    await appeared;
  } finally {
    clearTimeout(timer);
    unlisten?.();
  }
}
