// The company settings that the model client reads. A narrow structural type:
// the store's full `CompanySettings` (and any object with these members) fits,
// so the providers layer does not depend on the store.

/** "apikey": the key from the settings; "account": the provider account. */
export type ProviderAuthMode = "apikey" | "account";

export interface ProviderSettings {
  anthropicKey: string;
  anthropicAuthMode: ProviderAuthMode;
  openaiKey: string;
  openaiAuthMode: ProviderAuthMode;
  geminiKey: string;
  xaiKey: string;
  openrouterKey: string;
  /** Base address of the local Ollama server. */
  ollamaBaseURL: string;
  ollamaCloudKey: string;
}

/** Where the local Ollama server listens unless the owner says otherwise. */
export const DEFAULT_OLLAMA_BASE_URL = "http://localhost:11434";
