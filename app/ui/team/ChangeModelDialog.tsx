// Sets the main model of every employee at once; tiers and backups stay.
import { useState } from "react";

import { PROVIDER_CATALOGUE, providerInfo } from "../../providers/catalogue";
import type { ModelProvider } from "../../store/model";
import type { StoreApi } from "../../store/storeTypes";
import { useWindowStore, useWindowStoreApi } from "../shell";
import { Dialog } from "../work";
import { Field } from "./controls";
import { defaultModelOf } from "./employeeDraft";

/** Every employee, whatever its status, on the chosen main provider and model; one updateEmployee each. */
export function applyModelToAll(store: StoreApi, provider: ModelProvider, modelID: string): void {
  for (const e of store.getState().data.employees.slice()) {
    const current = store.getState().data.employees.find((x) => x.id === e.id);
    if (current) store.getState().updateEmployee({ ...current, provider, modelID });
  }
}

export function ChangeModelDialog({ onClose }: { onClose: () => void }) {
  const store = useWindowStoreApi();
  const count = useWindowStore((s) => s.data.employees.length);
  const [provider, setProvider] = useState<ModelProvider>("anthropic");
  const [model, setModel] = useState(() => defaultModelOf("anthropic"));
  // A blank model would leave every employee unable to work.
  const canApply = model.trim() !== "";

  return (
    <Dialog title="Change model for everyone" onClose={onClose} layer={40} width={440}>
      <p className="muted" style={{ marginTop: 0 }}>
        Sets the main model for all {count} employees. Individual routing/backup settings are kept.
      </p>
      <div className="grid2">
        <Field label="Provider">
          {(id) => (
            <select
              id={id}
              value={provider}
              onChange={(e) => {
                const p = e.target.value as ModelProvider;
                setProvider(p);
                setModel(defaultModelOf(p));
              }}
            >
              {PROVIDER_CATALOGUE.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.displayName}
                </option>
              ))}
            </select>
          )}
        </Field>
        <Field label="Model">
          {(id) => (
            <>
              <input id={id} list={`${id}-models`} value={model} onChange={(e) => setModel(e.target.value)} spellCheck={false} />
              <datalist id={`${id}-models`}>
                {(providerInfo(provider)?.presetModels ?? []).map((m) => (
                  <option key={m} value={m} />
                ))}
              </datalist>
            </>
          )}
        </Field>
      </div>
      <div className="row" style={{ justifyContent: "flex-end" }}>
        <button
          type="button"
          className="primary"
          disabled={!canApply}
          onClick={() => {
            if (!canApply) return;
            applyModelToAll(store, provider, model);
            onClose();
          }}
        >
          Apply to all
        </button>
        <button type="button" onClick={onClose}>
          Cancel
        </button>
      </div>
    </Dialog>
  );
}
