// The company switcher at the top of the sidebar: lists the companies and
// offers new, rename, delete and the application-wide window preference.
import { useCallback, useEffect, useRef, useState } from "react";

import { companyFilesOf } from "../../store/companyStore";
import type { CompanyRegistry, CompanyWindowMode } from "../../store/storeTypes";
import { companyWindowModeLabels } from "../../store/storeTypes";
import { chooseCompany, createCompanyNamed, deleteCurrentCompany, opensInOwnWindow, showNewCompany, type CompanyContext } from "./companyChoice";
import { createCompanyDirectory, type CompanyDirectory } from "./companyDirectory";
import { MenuButton } from "./MenuButton";
import { Modal } from "./Modal";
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

const preferenceTexts = {
  windows: "Each company opens in its own window and runs its agents independently. Closing a company's window pauses its agents.",
  keepRunning: "Switching opens the company in its own window so the others keep working. Close a window to pause that company.",
  switcher: "Only the company you're viewing runs its agents; switching pauses the previous one. Lightest on resources.",
};

export function preferenceText(registry: CompanyRegistry): string {
  if (registry.mode === "windows") return preferenceTexts.windows;
  return registry.switcherKeepRunning ? preferenceTexts.keepRunning : preferenceTexts.switcher;
}

export function CompanySwitcher({ askText = webViewPrompt }: { askText?: AskText }) {
  const store = useWindowStoreApi();
  const platform = useWindowPlatform();
  const companyId = useWindowStore((s) => s.companyId);
  const files = companyFilesOf(store);

  const [registry, setRegistry] = useState<CompanyRegistry | null>(null);
  const menu = useMenu();
  const { open: menuOpen, setOpen: setMenuOpen } = menu;
  const [renameOpen, setRenameOpen] = useState(false);
  const [renameText, setRenameText] = useState("");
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

  // A reply that lands after the view is gone, or after a newer read, is dropped.
  const reads = useRef(0);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const adopt = useCallback((r: CompanyRegistry, read?: number) => {
    if (alive.current && (read === undefined || read === reads.current)) setRegistry(r);
  }, []);
  const reread = useCallback(async () => {
    const read = ++reads.current;
    try {
      adopt(await files.loadRegistry(), read);
    } catch {
      // the registry's failures are its own; keep the copy we have
    }
  }, [files, adopt]);

  useEffect(() => {
    void reread();
  }, [companyId, reread]);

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
    setRenameText(current?.name ?? "");
    setRenameOpen(true);
    setMenuOpen(false);
  };

  const saveRename = () => {
    setRenameOpen(false);
    if (!current) return;
    void files
      .renameCompany(current.id, renameText)
      .catch(() => undefined)
      .then(reread);
  };

  const deleteCurrent = async () => {
    const ctx = context();
    if (!ctx) return;
    const after = await deleteCurrentCompany(ctx, current?.name ?? "Company");
    if (!after) return;
    setMenuOpen(false);
    adopt(after);
  };

  const changeMode = (mode: CompanyWindowMode, keepRunning?: boolean) => {
    void files
      .setWindowMode(mode, keepRunning)
      .then((r) => adopt(r))
      .catch(() => undefined);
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

      {renameOpen && current && (
        <Modal title="Rename company" onClose={() => setRenameOpen(false)}>
          <div className="field">
            <input
              aria-label="Company name"
              autoFocus
              value={renameText}
              onChange={(e) => setRenameText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") saveRename();
              }}
            />
          </div>
          <div className="row" style={{ justifyContent: "flex-end" }}>
            <button type="button" onClick={() => setRenameOpen(false)}>
              Cancel
            </button>
            <button type="button" className="primary" onClick={saveRename}>
              Save
            </button>
          </div>
        </Modal>
      )}

      {prefsOpen && registry && (
        <Modal title="Company preferences" onClose={() => setPrefsOpen(false)}>
          <div className="field">
            <label htmlFor="company-window-mode">When you have more than one company</label>
            <select
              id="company-window-mode"
              value={registry.mode}
              onChange={(e) => changeMode(e.target.value as CompanyWindowMode)}
            >
              <option value="switcher">{companyWindowModeLabels.switcher}</option>
              <option value="windows">{companyWindowModeLabels.windows}</option>
            </select>
          </div>
          {registry.mode === "switcher" && (
            <div className="field">
              <label style={{ display: "flex", alignItems: "center", fontSize: 13, color: "var(--text)" }}>
                <input
                  type="checkbox"
                  style={{ width: "auto" }}
                  checked={registry.switcherKeepRunning}
                  onChange={(e) => changeMode("switcher", e.target.checked)}
                />
                {" Keep other companies running in the background"}
              </label>
            </div>
          )}
          <p className="muted" style={{ margin: 0 }}>
            {preferenceText(registry)}
          </p>
        </Modal>
      )}
    </div>
  );
}
