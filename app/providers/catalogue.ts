// The fixed catalogue of model providers: names, preset models and the models
// used when an employee names none for a tier. Constants of the build.
import type { ProviderSettings } from "./settings";

/** Every provider, in the order every provider list shows them. */
export const MODEL_PROVIDERS = ["anthropic", "openai", "gemini", "xai", "openrouter", "ollama", "ollamaCloud"] as const;

export type ModelProvider = (typeof MODEL_PROVIDERS)[number];

export interface ProviderInfo {
  readonly id: ModelProvider;
  /** Long name: option text of provider selects and the name in the missing-key text. */
  readonly displayName: string;
  /** Short name in model labels ("<shortName>/<model>", "<shortName> · <model>"). */
  readonly shortName: string;
  /** Suggestions for the model fields, in this order. Model fields stay free text. */
  readonly presetModels: readonly string[];
  /** Main and backup model when none is chosen. */
  readonly defaultModel: string;
  readonly tierMedium: string;
  readonly tierLight: string;
}

function entry(info: ProviderInfo): ProviderInfo {
  return Object.freeze({ ...info, presetModels: Object.freeze([...info.presetModels]) });
}

/** The catalogue, listed in `MODEL_PROVIDERS` order. */
export const PROVIDER_CATALOGUE: readonly ProviderInfo[] = Object.freeze([
  entry({
    id: "anthropic",
    displayName: "Anthropic (Claude)",
    shortName: "Claude",
    presetModels: ["claude-opus-4-8", "claude-fable-5", "claude-sonnet-5", "claude-haiku-4-5"],
    defaultModel: "claude-sonnet-5",
    tierMedium: "claude-sonnet-5",
    tierLight: "claude-haiku-4-5",
  }),
  entry({
    id: "openai",
    displayName: "OpenAI (ChatGPT)",
    shortName: "OpenAI",
    presetModels: ["gpt-5.1", "gpt-5", "gpt-5-mini", "gpt-4.1"],
    defaultModel: "gpt-5.1",
    tierMedium: "gpt-5",
    tierLight: "gpt-5-mini",
  }),
  entry({
    id: "gemini",
    displayName: "Google Gemini",
    shortName: "Gemini",
    presetModels: ["gemini-2.5-pro", "gemini-2.5-flash"],
    defaultModel: "gemini-2.5-pro",
    tierMedium: "gemini-2.5-flash",
    tierLight: "gemini-2.5-flash",
  }),
  entry({
    id: "xai",
    displayName: "xAI Grok",
    shortName: "Grok",
    presetModels: ["grok-4", "grok-3"],
    defaultModel: "grok-4",
    tierMedium: "grok-3",
    tierLight: "grok-3",
  }),
  entry({
    id: "openrouter",
    displayName: "OpenRouter",
    shortName: "OpenRouter",
    presetModels: ["anthropic/claude-sonnet-5", "openai/gpt-5", "meta-llama/llama-3.3-70b-instruct"],
    defaultModel: "anthropic/claude-sonnet-5",
    tierMedium: "openai/gpt-5",
    tierLight: "meta-llama/llama-3.3-70b-instruct",
  }),
  entry({
    id: "ollama",
    displayName: "Ollama (local)",
    shortName: "Ollama",
    presetModels: ["llama3.1", "qwen2.5", "mistral"],
    defaultModel: "llama3.1",
    tierMedium: "llama3.1",
    tierLight: "llama3.1",
  }),
  entry({
    id: "ollamaCloud",
    displayName: "Ollama Cloud",
    shortName: "OllamaCloud",
    presetModels: ["gpt-oss:120b", "deepseek-v3.1:671b"],
    defaultModel: "gpt-oss:120b",
    tierMedium: "gpt-oss:120b",
    tierLight: "gpt-oss:120b",
  }),
]);

const BY_ID: ReadonlyMap<string, ProviderInfo> = new Map(PROVIDER_CATALOGUE.map((p) => [p.id, p]));

/** True for the seven provider keys (a data file may hold anything). */
export function isModelProvider(value: unknown): value is ModelProvider {
  return typeof value === "string" && BY_ID.has(value);
}

/** The catalogue entry of a provider; for a text that names no provider, undefined. */
export function providerInfo(id: ModelProvider): ProviderInfo;
export function providerInfo(id: string): ProviderInfo | undefined;
export function providerInfo(id: string): ProviderInfo | undefined {
  return BY_ID.get(id);
}

/**
 * The provider's key field of the settings, untrimmed. The local Ollama server
 * takes no key, so "ollama" (and any unknown provider) gives "".
 */
export function apiKeyFor(settings: Pick<ProviderSettings, "anthropicKey" | "openaiKey" | "geminiKey" | "xaiKey" | "openrouterKey" | "ollamaCloudKey">, provider: string): string {
  let key: unknown;
  switch (provider) {
    case "anthropic":
      key = settings.anthropicKey;
      break;
    case "openai":
      key = settings.openaiKey;
      break;
    case "gemini":
      key = settings.geminiKey;
      break;
    case "xai":
      key = settings.xaiKey;
      break;
    case "openrouter":
      key = settings.openrouterKey;
      break;
    case "ollamaCloud":
      key = settings.ollamaCloudKey;
      break;
    default:
      key = "";
  }
  // A settings file edited by hand may hold null or a number here.
  return typeof key === "string" ? key : "";
}
