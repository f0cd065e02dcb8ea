// The company switcher at the top of the sidebar: lists the companies and
// offers new, rename, delete and the application-wide window preference. The
// list is the store's copy of the registry, read again whenever the shown
// company changes.
import { useEffect, useRef, useState } from "react";

import { companyFilesOf } from "../../store/companyStore";
import { chooseCompany, createCompanyNamed, deleteCurrentCompany, opensInOwnWindow, showNewCompany, type CompanyContext } from "./companyChoice";
import { createCompanyDirectory, type CompanyDirectory } from "./companyDirectory";
import { CompanyPreferencesDialog } from "./CompanyPreferencesDialog";
import { CompanyRenameDialog } from "./CompanyRenameDialog";
import { MenuButton } from "./MenuButton";
import { SvgIcon } from "./SvgIcon";
import { useMenu } from "./useMenu";
import { useWindowPlatform, useWindowStore, useWindowStoreApi } from "./window";

/** The web view's own text prompt; null when cancelled. */
export type AskText = (question: string, suggestion: string) => string | null;

const webViewPrompt: AskText = (question, suggestion) => {
  try {
    return window.prompt(question, suggestion);
  } catch {
    return null;
  }
};

export function CompanySwitcher({ askText = webViewPrompt }: { askText?: AskText }) {
  const store = useWindowStoreApi();
  const platform = useWindowPlatform();
  const companyId = useWindowStore((s) => s.companyId);
  const files = companyFilesOf(store);

  const registry = useWindowStore((s) => s.registry);
  const menu = useMenu();
  const { open: menuOpen, setOpen: setMenuOpen } = menu;
  const [renameOpen, setRenameOpen] = useState(false);
  const [prefsOpen, setPrefsOpen] = useState(false);

  const directory = useRef<CompanyDirectory | null>(null);
  useEffect(() => {
    const d = createCompanyDirectory(platform, store);
    directory.current = d;
    return () => {
      d.dispose();
      if (directory.current === d) directory.current = null;
    };
  }, [platform, store]);

  const reread = () => store.getState().loadRegistry();
  useEffect(() => {
    void store.getState().loadRegistry();
  }, [companyId, store]);

  const context = (): CompanyContext | null =>
    directory.current ? { platform, store, files, directory: directory.current } : null;

  const currentId = files.currentCompanyId() || companyId;
  const current = registry?.companies.find((c) => c.id === currentId) ?? null;
  const ownWindows = opensInOwnWindow(registry);

  const choose = (id: string) => {
    setMenuOpen(false);
    const company = registry?.companies.find((c) => c.id === id);
    const ctx = context();
    if (company && ctx) void chooseCompany(ctx, registry, company).catch(() => undefined);
  };

  const createNew = async () => {
    const ctx = context();
    if (!ctx) return;
    const made = await createCompanyNamed(ctx, askText);
    if (!made) return;
    await reread();
    setMenuOpen(false);
    await showNewCompany(ctx, registry, made);
  };

  const openRename = () => {
    setRenameOpen(true);
    setMenuOpen(false);
  };

  const deleteCurrent = async () => {
    const ctx = context();
    if (!ctx) return;
    const after = await deleteCurrentCompany(ctx, current?.name ?? "Company");
    if (!after) return;
    setMenuOpen(false);
    await reread();
  };

  return (
    <div className="company-switcher">
      <button type="button" className="company-switcher-button" {...menu.buttonProps}>
        <SvgIcon name="building" size={15} />
        <b className="company-switcher-name grow one-line">
          {current?.name ?? "Company"}
        </b>
        <span className="muted">▾</span>
      </button>

      {menuOpen && registry && (
        <div
          className="section company-menu"
          {...menu.menuProps}
          onMouseLeave={() => setMenuOpen(false)}
        >
          <div className="muted fs-11 company-menu-heading">
            COMPANIES
          </div>
          {registry.companies.map((c) => {
            const isCurrent = c.id === currentId;
            return (
              <button
                type="button"
                role="menuitem"
                key={c.id}
                className={isCurrent ? "company-entry current" : "company-entry"}
                onClick={() => choose(c.id)}
              >
                <span className="grow one-line">{c.name}</span>
                {isCurrent ? (
                  <span className="muted fs-11">
                    current
                  </span>
                ) : ownWindows ? (
                  <span className="muted fs-11">
                    open ↗
                  </span>
                ) : null}
              </button>
            );
          })}
          <div role="separator" className="company-menu-separator" />
          <MenuButton label="＋ New company…" onClick={() => void createNew().catch(() => undefined)} />
          <MenuButton label="Rename this company…" onClick={openRename} />
          <MenuButton
            label="App preferences…"
            onClick={() => {
              setPrefsOpen(true);
              setMenuOpen(false);
            }}
          />
          {registry.companies.length > 1 && (
            <MenuButton label="Delete this company…" danger onClick={() => void deleteCurrent().catch(() => undefined)} />
          )}
        </div>
      )}

      {renameOpen && current && <CompanyRenameDialog company={current} onClose={() => setRenameOpen(false)} />}
      {prefsOpen && registry && <CompanyPreferencesDialog registry={registry} onClose={() => setPrefsOpen(false)} />}
    </div>
  );
}
