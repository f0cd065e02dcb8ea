// The chat URL of every provider. The public services' base addresses are build
// settings; the local Ollama server's is a company setting.
import { buildSettings } from "../buildSettings";
import type { ModelProvider } from "./catalogue";
import { DEFAULT_OLLAMA_BASE_URL, type ProviderSettings } from "./settings";

export function providerEndpoint(provider: ModelProvider, settings: Pick<ProviderSettings, "ollamaBaseURL">): string {
  const b = buildSettings();
  switch (provider) {
    case "anthropic":
      return `${b.anthropicApiURL}/v1/messages`;
    case "openai":
      return `${b.openaiApiURL}/v1/chat/completions`;
    case "gemini":
      return `${b.googleApiURL}/v1beta/openai/chat/completions`;
    case "xai":
      return `${b.xaiApiURL}/v1/chat/completions`;
    case "openrouter":
      return `${b.openrouterURL}/api/v1/chat/completions`;
    case "ollama": {
      const raw = typeof settings.ollamaBaseURL === "string" ? settings.ollamaBaseURL : DEFAULT_OLLAMA_BASE_URL;
      // Only one trailing "/" is removed: the address is the owner's, as typed.
      const base = raw.endsWith("/") ? raw.slice(0, -1) : raw;
      return `${base}/v1/chat/completions`;
    }
    case "ollamaCloud":
      return `${b.ollamaCloudURL}/v1/chat/completions`;
  }
  throw new Error(`Unknown model provider: ${String(provider)}`);
}
