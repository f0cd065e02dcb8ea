import { defaultSettings } from "../store/factories";
import type { CompanySettings } from "../store/model";
import { apiKeyFor, isModelProvider, MODEL_PROVIDERS, PROVIDER_CATALOGUE, providerInfo } from "./catalogue";
import { tokenCost } from "./prices";
import type { ProviderSettings } from "./settings";

// The store's settings record must fit wherever the model client reads settings.
const storeSettingsFit: (s: CompanySettings) => ProviderSettings = (s) => s;

describe("catalogue", () => {
  it("lists the seven providers in their fixed order", () => {
    expect(MODEL_PROVIDERS).toEqual(["anthropic", "openai", "gemini", "xai", "openrouter", "ollama", "ollamaCloud"]);
    expect(PROVIDER_CATALOGUE.map((p) => p.id)).toEqual(MODEL_PROVIDERS);
  });

  it.each([
    ["anthropic", "Anthropic (Claude)", "Claude", ["claude-opus-4-8", "claude-fable-5", "claude-sonnet-5", "claude-haiku-4-5"], "claude-sonnet-5", "claude-sonnet-5", "claude-haiku-4-5"],
    ["openai", "OpenAI (ChatGPT)", "OpenAI", ["gpt-5.1", "gpt-5", "gpt-5-mini", "gpt-4.1"], "gpt-5.1", "gpt-5", "gpt-5-mini"],
    ["gemini", "Google Gemini", "Gemini", ["gemini-2.5-pro", "gemini-2.5-flash"], "gemini-2.5-pro", "gemini-2.5-flash", "gemini-2.5-flash"],
    ["xai", "xAI Grok", "Grok", ["grok-4", "grok-3"], "grok-4", "grok-3", "grok-3"],
    ["openrouter", "OpenRouter", "OpenRouter", ["anthropic/claude-sonnet-5", "openai/gpt-5", "meta-llama/llama-3.3-70b-instruct"], "anthropic/claude-sonnet-5", "openai/gpt-5", "meta-llama/llama-3.3-70b-instruct"],
    ["ollama", "Ollama (local)", "Ollama", ["llama3.1", "qwen2.5", "mistral"], "llama3.1", "llama3.1", "llama3.1"],
    ["ollamaCloud", "Ollama Cloud", "OllamaCloud", ["gpt-oss:120b", "deepseek-v3.1:671b"], "gpt-oss:120b", "gpt-oss:120b", "gpt-oss:120b"],
  ] as const)("%s", (id, displayName, shortName, presetModels, defaultModel, tierMedium, tierLight) => {
    expect(providerInfo(id)).toEqual({ id, displayName, shortName, presetModels, defaultModel, tierMedium, tierLight });
  });

  it("keeps its entries from being changed by a caller", () => {
    const info = providerInfo("openai");
    expect(() => ((info as { defaultModel: string }).defaultModel = "x")).toThrow();
    expect(() => (info.presetModels as string[]).push("x")).toThrow();
  });

  it.each([["anthropic", true], ["ollamaCloud", true], ["Anthropic", false], ["toString", false], ["", false], [null, false]])(
    "isModelProvider(%j) is %s",
    (value, expected) => {
      expect(isModelProvider(value)).toBe(expected);
      if (typeof value === "string") expect(providerInfo(value) !== undefined).toBe(expected);
    },
  );
});

describe("apiKeyFor", () => {
  const settings: ProviderSettings = {
    anthropicKey: " a ",
    anthropicAuthMode: "apikey",
    openaiKey: "o",
    openaiAuthMode: "account",
    geminiKey: "g",
    xaiKey: "x",
    openrouterKey: "r",
    ollamaBaseURL: "http://localhost:11434",
    ollamaCloudKey: "c",
  };

  it.each([
    ["anthropic", " a "],
    ["openai", "o"],
    ["gemini", "g"],
    ["xai", "x"],
    ["openrouter", "r"],
    ["ollamaCloud", "c"],
    ["ollama", ""],
    ["unknown", ""],
  ])("%s → %j (untrimmed; account modes are the mapping's business)", (provider, key) => {
    expect(apiKeyFor(settings, provider)).toBe(key);
  });

  it("gives an empty key when a hand-edited file holds something else than a text", () => {
    expect(apiKeyFor({ ...settings, xaiKey: null as unknown as string }, "xai")).toBe("");
  });

  it("reads the store's default settings", () => {
    const s = storeSettingsFit(defaultSettings());
    expect(MODEL_PROVIDERS.map((p) => apiKeyFor(s, p))).toEqual(["", "", "", "", "", "", ""]);
  });
});

describe("tokenCost", () => {
  it.each([
    ["claude-sonnet-5", 1_000, 500, 0.0105],
    ["gpt-4.1", 1_000_000, 1_000_000, 2.0],
    ["claude-opus-4-8", 1_000_000, 1_000_000, 30],
    ["claude-fable-5", 2_000, 1_000, 0.07],
    ["claude-haiku-4-5", 1_000_000, 0, 1],
    ["gpt-5.1", 0, 1_000_000, 10],
    ["gpt-5", 1_000_000, 1_000_000, 11.25],
    ["gpt-5-mini", 1_000_000, 1_000_000, 2.25],
    ["gemini-2.5-pro", 1_000_000, 1_000_000, 11.25],
    ["gemini-2.5-flash", 1_000_000, 1_000_000, 2.8],
    ["grok-4", 1_000_000, 1_000_000, 18],
    ["grok-3 (preset, no row)", 1_000_000, 1_000_000, 2],
    ["anthropic/claude-sonnet-5 (priced by id alone)", 1_000_000, 1_000_000, 2],
    ["llama3.1 (local, still priced)", 1_000_000, 1_000_000, 2],
    ["Claude-Sonnet-5 (case matters)", 1_000_000, 1_000_000, 2],
    ["constructor (no prototype lookups)", 1_000_000, 1_000_000, 2],
    ["claude-sonnet-5 with no tokens reported", 0, 0, 0],
    ["gpt-5 with one token each", 1, 1, 0.00001125],
  ])("%s: %i in, %i out → $%d", (label, input, output, dollars) => {
    const model = label.split(" ")[0];
    expect(tokenCost(model, input, output)).toBeCloseTo(dollars, 12);
  });
});
