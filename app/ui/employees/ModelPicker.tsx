// One provider-and-model pair of the employee editor: the provider from the
// catalogue, the model as free text with the provider's presets as suggestions.
import { useId } from "react";

import { PROVIDER_CATALOGUE, providerInfo } from "../../providers/catalogue";
import type { ModelProvider } from "../../store/model";

export interface ModelPickerProps {
  /** "Main", "Medium", "Easy" or "Backup". */
  label: string;
  provider: ModelProvider;
  model: string;
  onProvider: (provider: ModelProvider) => void;
  onModel: (model: string) => void;
}

export function ModelPicker({ label, provider, model, onProvider, onModel }: ModelPickerProps) {
  const id = useId();
  const suggestions = `${id}-models`;
  return (
    <div className="grid2">
      <div className="field">
        <label htmlFor={`${id}-provider`}>{label} provider</label>
        <select id={`${id}-provider`} value={provider} onChange={(e) => onProvider(e.target.value as ModelProvider)}>
          {/* A provider this build does not know stays visible rather than silently becoming another. */}
          {!providerInfo(provider) && <option value={provider}>{provider}</option>}
          {PROVIDER_CATALOGUE.map((p) => (
            <option key={p.id} value={p.id}>
              {p.displayName}
            </option>
          ))}
        </select>
      </div>
      <div className="field">
        <label htmlFor={`${id}-model`}>{label} model</label>
        <input id={`${id}-model`} list={suggestions} value={model} onChange={(e) => onModel(e.target.value)} spellCheck={false} />
        <datalist id={suggestions}>
          {(providerInfo(provider)?.presetModels ?? []).map((m) => (
            <option key={m} value={m} />
          ))}
        </datalist>
      </div>
    </div>
  );
}
