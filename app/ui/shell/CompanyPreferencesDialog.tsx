// The application-wide choice of how companies share windows, with the text
// that explains the choice in force.
import type { CompanyRegistry, CompanyWindowMode } from "../../store/storeTypes";
import { companyWindowModeLabels } from "../../store/storeTypes";
import { Modal } from "./Modal";
import { useWindowStoreApi } from "./window";

const preferenceTexts = {
  windows: "Each company opens in its own window and runs its agents independently. Closing a company's window pauses its agents.",
  keepRunning: "Switching opens the company in its own window so the others keep working. Close a window to pause that company.",
  switcher: "Only the company you're viewing runs its agents; switching pauses the previous one. Lightest on resources.",
};

export function preferenceText(registry: CompanyRegistry): string {
  if (registry.mode === "windows") return preferenceTexts.windows;
  return registry.switcherKeepRunning ? preferenceTexts.keepRunning : preferenceTexts.switcher;
}

export function CompanyPreferencesDialog({ registry, onClose }: { registry: CompanyRegistry; onClose: () => void }) {
  const store = useWindowStoreApi();
  const changeMode = (mode: CompanyWindowMode, keepRunning?: boolean) => void store.getState().setWindowMode(mode, keepRunning);
  return (
    <Modal title="Company preferences" onClose={onClose}>
      <div className="field">
        <label htmlFor="company-window-mode">When you have more than one company</label>
        <select id="company-window-mode" value={registry.mode} onChange={(e) => changeMode(e.target.value as CompanyWindowMode)}>
          <option value="switcher">{companyWindowModeLabels.switcher}</option>
          <option value="windows">{companyWindowModeLabels.windows}</option>
        </select>
      </div>
      {registry.mode === "switcher" && (
        <div className="field">
          <label className="company-keep-running">
            <input
              type="checkbox" className="w-auto"
              checked={registry.switcherKeepRunning}
              onChange={(e) => changeMode("switcher", e.target.checked)}
            />
            {" Keep other companies running in the background"}
          </label>
        </div>
      )}
      <p className="muted m-0">
        {preferenceText(registry)}
      </p>
    </Modal>
  );
}
