// Which company each window shows, so that a company is shown in at most one
// window. A company window's label names the company it opened with, but the
// window "main" shows whatever its owner chose, so every window tells the
// others what it shows: whenever its company changes, and when a new window
// asks. Entries of closed windows are dropped when they are looked up.
import type { Platform, Unlisten } from "../../platform/types";
import type { StoreApi } from "../../store/storeTypes";

/** Payload `{ label, companyId }`: the sending window now shows that company. */
export const COMPANY_SHOWN_EVENT = "shell.company-shown";
/** Payload `{ from }`: the sending window asks every window to tell what it shows. */
export const COMPANY_ASK_EVENT = "shell.company-ask";

export interface CompanyDirectory {
  /** The label of another open window that shows the company, or null. */
  windowShowing(companyId: string): Promise<string | null>;
  /** Companies that other open windows show. */
  shownElsewhere(): Promise<Set<string>>;
  dispose(): void;
}

interface ShownPayload {
  label?: unknown;
  companyId?: unknown;
}

export function createCompanyDirectory(p: Platform, store: StoreApi): CompanyDirectory {
  const own = p.window.currentLabel();
  const shown = new Map<string, string>();
  const unlistens: Unlisten[] = [];
  let disposed = false;

  const tellAll = () => {
    const companyId = store.getState().companyId;
    if (!companyId) return;
    p.events.emit(COMPANY_SHOWN_EVENT, { label: own, companyId }).catch(() => undefined);
  };

  const keep = (off: Unlisten) => {
    if (disposed) off();
    else unlistens.push(off);
  };

  const listen = <T>(event: string, handler: (payload: T) => void) => {
    try {
      p.events.listen<T>(event, handler).then(keep, () => undefined);
    } catch {
      // no event service: this window only knows the company windows by label
    }
  };

  listen<ShownPayload | null>(COMPANY_SHOWN_EVENT, (payload) => {
    if (typeof payload?.label !== "string" || typeof payload.companyId !== "string" || payload.label === own) return;
    shown.set(payload.label, payload.companyId);
  });
  listen<{ from?: unknown } | null>(COMPANY_ASK_EVENT, (payload) => {
    const companyId = store.getState().companyId;
    if (typeof payload?.from !== "string" || payload.from === own || !companyId) return;
    p.events.emitTo(payload.from, COMPANY_SHOWN_EVENT, { label: own, companyId }).catch(() => undefined);
  });

  unlistens.push(
    store.subscribe((state, previous) => {
      if (state.companyId !== previous.companyId) tellAll();
    }),
  );
  tellAll();
  p.events.emit(COMPANY_ASK_EVENT, { from: own }).catch(() => undefined);

  async function openLabels(): Promise<Set<string> | null> {
    try {
      return new Set((await p.window.list()).map((w) => w.label));
    } catch {
      return null;
    }
  }

  async function current(): Promise<Map<string, string>> {
    const open = await openLabels();
    const out = new Map<string, string>();
    if (open) for (const label of [...shown.keys()]) if (!open.has(label)) shown.delete(label);
    for (const [label, companyId] of shown) out.set(label, companyId);
    // A company window that has not told us yet shows the company it was opened with.
    for (const label of open ?? []) {
      if (label === own || out.has(label) || !label.startsWith("company-")) continue;
      out.set(label, label.slice("company-".length));
    }
    return out;
  }

  return {
    async windowShowing(companyId) {
      for (const [label, shownId] of await current()) if (shownId === companyId) return label;
      return null;
    },
    async shownElsewhere() {
      return new Set((await current()).values());
    },
    dispose() {
      disposed = true;
      for (const off of unlistens.splice(0)) off();
    },
  };
}
