// Renames the company the window shows; Enter saves, as Save does.
import { useState } from "react";

import type { CompanyEntry } from "../../store/storeTypes";
import { Modal } from "./Modal";
import { useWindowStoreApi } from "./windowStore";

export function CompanyRenameDialog({ company, onClose }: { company: CompanyEntry; onClose: () => void }) {
  const store = useWindowStoreApi();
  const [name, setName] = useState(company.name);
  const save = () => {
    onClose();
    void store.getState().renameCompany(company.id, name);
  };
  return (
    <Modal title="Rename company" onClose={onClose}>
      <div className="field">
        <input
          aria-label="Company name"
          autoFocus
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") save();
          }}
        />
      </div>
      <div className="row" style={{ justifyContent: "flex-end" }}>
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="primary" onClick={save}>
          Save
        </button>
      </div>
    </Modal>
  );
}
