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
import { useWindowPlatform, useWindowStore, useWindowStoreApi } from "./windowStore";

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
    <div style={{ position: "relative", marginBottom: 6 }}>
      <button
        type="button"
        {...menu.buttonProps}
        style={{
          display: "flex",
          alignItems: "center",
          gap: 8,
          width: "100%",
          boxShadow: "none",
          background: "var(--panel-3)",
          padding: "6px 9px",
        }}
      >
        <SvgIcon name="building" size={15} />
        <b style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", textAlign: "left" }}>
          {current?.name ?? "Company"}
        </b>
        <span className="muted">▾</span>
      </button>

      {menuOpen && registry && (
        <div
          className="section"
          {...menu.menuProps}
          onMouseLeave={() => setMenuOpen(false)}
          style={{
            position: "absolute",
            top: 34,
            left: 0,
            right: 0,
            zIndex: 30,
            padding: 6,
            boxShadow: "0 6px 20px rgba(0,0,0,.25)",
          }}
        >
          <div className="muted" style={{ fontSize: 11, padding: "2px 8px 4px" }}>
            COMPANIES
          </div>
          {registry.companies.map((c) => {
            const isCurrent = c.id === currentId;
            return (
              <button
                type="button"
                role="menuitem"
                key={c.id}
                onClick={() => choose(c.id)}
                style={{
                  display: "flex",
                  alignItems: "center",
                  gap: 8,
                  width: "100%",
                  textAlign: "left",
                  border: "none",
                  boxShadow: "none",
                  padding: "6px 8px",
                  borderRadius: 6,
                  background: isCurrent ? "var(--accent-soft)" : "transparent",
                }}
              >
                <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{c.name}</span>
                {isCurrent ? (
                  <span className="muted" style={{ fontSize: 11 }}>
                    current
                  </span>
                ) : ownWindows ? (
                  <span className="muted" style={{ fontSize: 11 }}>
                    open ↗
                  </span>
                ) : null}
              </button>
            );
          })}
          <div role="separator" style={{ borderTop: ".5px solid var(--border)", margin: "6px 0" }} />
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
